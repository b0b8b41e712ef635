// The alert-dialog and URL-opener plugins on a real X server, reached through the
// request channels as the application reaches them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QUrl>
#include <QWidget>

#include "app/native/alert_dialog.h"
#include "app/native/url_opener.h"
#include "base/qt_clock.h"
#include "channels/channel_names.h"
#include "engine/plugin_registrar.h"
#include "plugins/alert_dialog/alert_dialog_plugin.h"
#include "plugins/url_opener/url_opener_plugin.h"
#include "tests/support/event_loop.h"

namespace kestro {
namespace {

// Receives what QDesktopServices hands to the handler of a URL scheme.
class UrlSink final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> received;

public Q_SLOTS:
    void open(const QUrl& url) { received.push_back(url); }
};

class PluginsTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(400, 300);
        view.show();
        kestro_alert_dialog_plugin_register(&alertRegistrar);
        kestro_url_opener_plugin_register(&urlRegistrar);
    }

    QMessageBox* openAlert() const {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(window);
                box != nullptr && box->isVisible()) {
                return box;
            }
        }
        return nullptr;
    }

    base::QtClock clock;
    channels::ChannelRegistry channels{clock};
    QWidget view;
    engine::PluginRegistrar alertRegistrar{"AlertDialogPlugin", channels, view};
    engine::PluginRegistrar urlRegistrar{"UrlOpenerPlugin", channels, view};
};

TEST_F(PluginsTest, AlertIsAModalWindowOfItsOwnThatRepliesWhenClosed) {
    auto shown = app::native::AlertDialog(channels).show(
        "Уведомление", "Обед начался, вы можете выключить трекинг.");
    ASSERT_TRUE(test::spinUntil([&] { return openAlert() != nullptr; }));
    QMessageBox* box = openAlert();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Уведомление"));
    EXPECT_EQ(box->text(), QStringLiteral("Обед начался, вы можете выключить трекинг."));
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().at(0)->text(), QStringLiteral("OK"));
    EXPECT_TRUE(box->isModal());

    // The X server knows it as a top-level window of its own, next to the view.
    QProcess tree;
    tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    ASSERT_TRUE(tree.waitForFinished(5000));
    EXPECT_TRUE(QString::fromUtf8(tree.readAllStandardOutput())
                    .contains(QStringLiteral("\"Уведомление\"")));

    // Open alerts hold back nothing: the loop goes on running posted work.
    bool ran = false;
    clock.post([&] { ran = true; });
    ASSERT_TRUE(test::spinUntil([&] { return ran; }));
    EXPECT_FALSE(shown.isSettled());

    box->buttons().at(0)->click();
    ASSERT_TRUE(test::spinUntil([&] { return shown.isSettled(); }));
    EXPECT_FALSE(shown.hasError());
}

TEST_F(PluginsTest, AlertWithoutTitleOrMessageIsRefused) {
    auto refused = channels.invokeMethod(std::string(channels::kAlertDialog),
                                         {std::string(channels::kShowAlert), {{"title", "x"}}});
    ASSERT_TRUE(test::spinUntil([&] { return refused.isSettled(); }));
    EXPECT_TRUE(refused.hasError());
    EXPECT_EQ(openAlert(), nullptr);
}

TEST_F(PluginsTest, UrlOpenerHandsWebAddressesToTheBrowserAndNothingElse) {
    UrlSink sink;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &sink, "open");
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"https://jira.example.com/browse/KT-1", true},
        {"file:///etc/passwd", false},
        {"not a url at all", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto opened = app::native::UrlOpener(channels).open(c.url);
        ASSERT_TRUE(test::spinUntil([&] { return opened.isSettled(); }));
        EXPECT_EQ(opened.get(), c.opened);
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(sink.received,
              QList<QUrl>{QUrl(QStringLiteral("https://jira.example.com/browse/KT-1"))});
}

}  // namespace
}  // namespace kestro

#include "plugins_test.moc"
