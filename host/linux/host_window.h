#pragma once

#include <QPoint>
#include <QSize>
#include <QWidget>
#include <memory>

#include "engine/engine_project.h"
#include "engine/view_controller.h"

namespace kestro::host {

// The program's one top-level window: it runs the engine with the project in a view of
// its client size, registers the native plugins, and shows itself once the engine has
// drawn its first frame. Closing it shuts the engine down.
class HostWindow final : public QWidget {
public:
    explicit HostWindow(engine::EngineProject project);
    ~HostWindow() override;

    // Creates the window hidden, with its content; false when the content cannot be made.
    bool OpenWindow(const QString& title, QPoint origin, QSize size);
    void SetQuitWhenClosed(bool quit) { quitWhenClosed = quit; }
    bool Reveal();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool CreateContent();
    void ReleaseContent();
    void EmbedChild(QWidget* child);

    engine::EngineProject project;
    std::unique_ptr<engine::ViewController> viewController;
    bool quitWhenClosed = false;
};

}  // namespace kestro::host
