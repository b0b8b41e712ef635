/*
 * Hosts the engine in a Qt widget. OpenWindow places and sizes the widget, then makes a view
 * controller of that size and leaves it to StartContent to embed the view and reveal the window.
 * Closing or destroying the widget releases the controller.
 */
#include "host/linux/host_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QVBoxLayout>

#include "host/common/content_start.h"

namespace kestro::host {

HostWindow::HostWindow(engine::EngineProject project) : project(std::move(project)) {}

HostWindow::~HostWindow() {
    ReleaseContent();
}

bool HostWindow::OpenWindow(const QString& title, QPoint origin, QSize size) {
    // Released first, so an earlier controller is gone before the new one is made.
    ReleaseContent();
    setWindowTitle(title);
    move(origin);
    resize(size);
    return CreateContent();
}

bool HostWindow::CreateContent() {
    viewController = std::make_unique<engine::ViewController>(width(), height(), project);
    return StartContent(
        *viewController, [this](QWidget* view) { EmbedChild(view); }, [this] { Reveal(); });
}

void HostWindow::ReleaseContent() {
    viewController.reset();
}

void HostWindow::EmbedChild(QWidget* child) {
    // Reuses a layout that an earlier embed made. A new layout has no margins, so the view fills
    // the widget.
    auto* layout = qobject_cast<QVBoxLayout*>(this->layout());
    if (layout == nullptr) {
        layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(child);
    child->setFocus();
}

bool HostWindow::Reveal() {
    showNormal();
    return isVisible();
}

void HostWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    // The engine is shut down before the event loop is asked to quit.
    ReleaseContent();
    if (quitWhenClosed) {
        QCoreApplication::quit();
    }
}

}  // namespace kestro::host
