#include "app/screens/page.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "app/screens/app_bar.h"

namespace kestro::app::screens {

QWidget* setUpPage(QWidget& screen, AppBar* appBar) {
    auto* page = new QVBoxLayout(&screen);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(appBar);
    auto* scroller = new QScrollArea(&screen);
    scroller->setObjectName(QStringLiteral("pageScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    auto* body = new QWidget(scroller);
    scroller->setWidget(body);
    page->addWidget(scroller, 1);
    return body;
}

}  // namespace kestro::app::screens
