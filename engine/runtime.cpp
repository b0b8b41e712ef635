#include "engine/runtime.h"

#include <QApplication>

namespace kestro::engine {

Runtime::Runtime(int& argc, char** argv)
    : _application(std::make_unique<QApplication>(argc, argv)) {
    // The host decides when the process ends (its window closing), not Qt.
    QApplication::setQuitOnLastWindowClosed(false);
}

Runtime::~Runtime() = default;

int Runtime::exec() {
    return QApplication::exec();
}

}  // namespace kestro::engine
