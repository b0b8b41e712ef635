// The alert-dialog and URL-opener plugins on a real X server, reached through the
// request channels as the application reaches them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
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

// Presses the button that shows this text.
void press(QMessageBox& box, const char* text) {
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == QString::fromUtf8(text)) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text;
}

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

TEST_F(PluginsTest, AQuestionAnswersWithTheButtonPressedAndClosingIsTheLastOne) {
    struct Case {
        const char* name;
        std::function<void(QMessageBox&)> act;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"the first button", [](QMessageBox& box) { press(box, "Учесть"); }, "Учесть"},
        {"the second button", [](QMessageBox& box) { press(box, "Не учитывать"); }, "Не учитывать"},
        {"Esc", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, "Не учитывать"},
        // A key pressed on the way back to the keyboard answers nothing that books.
        {"Enter", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, "Не учитывать"},
        {"Space on the button with the focus",
         [](QMessageBox& box) {
             QWidget* focused = QApplication::focusWidget();
             QTest::keyClick(focused != nullptr ? focused : &box, Qt::Key_Space);
         },
         "Не учитывать"},
        {"the window closed", [](QMessageBox& box) { box.close(); }, "Не учитывать"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto asked = app::native::AlertDialog(channels).ask("Уведомление", "Учесть это время?",
                                                            {"Учесть", "Не учитывать"});
        ASSERT_TRUE(test::spinUntil([&] { return openAlert() != nullptr; }));
        QMessageBox* box = openAlert();
        ASSERT_EQ(box->buttons().size(), 2);
        // Found by their visible texts, as assistive technology finds them.
        QStringList names;
        for (QAbstractButton* button : box->buttons()) {
            names.push_back(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name));
        }
        names.sort();
        EXPECT_EQ(names, (QStringList{QStringLiteral("Не учитывать"), QStringLiteral("Учесть")}));
        EXPECT_TRUE(box->isModal());
        c.act(*box);
        ASSERT_TRUE(test::spinUntil([&] { return asked.isSettled(); }));
        EXPECT_EQ(asked.get(), std::optional<std::string>(c.answer));
        ASSERT_TRUE(test::spinUntil([&] { return openAlert() == nullptr; }));
    }
}

TEST_F(PluginsTest, AQuestionWithoutUsableButtonsIsRefused) {
    for (const nlohmann::json& buttons :
         {nlohmann::json::array(), nlohmann::json{"a", "b", "c", "d"}, nlohmann::json{"a", 1},
          nlohmann::json{""}, nlohmann::json("a")}) {
        SCOPED_TRACE(buttons.dump());
        auto refused =
            channels.invokeMethod(std::string(channels::kAlertDialog),
                                  {std::string(channels::kShowAlert),
                                   {{"title", "x"}, {"message", "y"}, {"buttons", buttons}}});
        ASSERT_TRUE(test::spinUntil([&] { return refused.isSettled(); }));
        EXPECT_TRUE(refused.hasError());
        EXPECT_EQ(openAlert(), nullptr);
    }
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
