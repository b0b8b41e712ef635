#pragma once

#include <memory>

#include "kestro/kestro_engine_export.h"

class QApplication;

namespace kestro::engine {

// The process's application object and its event loop; one per process, made first.
class KESTRO_ENGINE_API Runtime {
public:
    Runtime(int& argc, char** argv);
    ~Runtime();

    // Runs the event loop until quit; returns the loop's exit code.
    int exec();

private:
    std::unique_ptr<QApplication> _application;
};

}  // namespace kestro::engine
