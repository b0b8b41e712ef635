#include "plugins/alert_dialog/alert_dialog_plugin.h"

#include <QAbstractButton>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <optional>

#include "channels/channel_names.h"

namespace {

using kestro::channels::MethodCall;
using kestro::channels::MethodResult;

bool isText(const nlohmann::json& arguments, const char* name) {
    return arguments.is_object() && arguments.contains(name) && arguments[name].is_string();
}

// The buttons of a question: one to three texts; none asked for gives the one "OK".
std::optional<QStringList> buttonsOf(const nlohmann::json& arguments) {
    if (!arguments.contains("buttons")) {
        return QStringList();
    }
    const nlohmann::json& buttons = arguments["buttons"];
    if (!buttons.is_array() || buttons.empty() || buttons.size() > 3) {
        return std::nullopt;
    }
    QStringList texts;
    for (const nlohmann::json& button : buttons) {
        if (!button.is_string() || button.get_ref<const std::string&>().empty()) {
            return std::nullopt;
        }
        texts.push_back(QString::fromStdString(button.get<std::string>()));
    }
    return texts;
}

}  // namespace

extern "C" KESTRO_ALERT_DIALOG_PLUGIN_API void kestro_alert_dialog_plugin_register(
    kestro::engine::PluginRegistrar* registrar) {
    const QPointer<QWidget> view(&registrar->view());
    registrar->channels().setHandler(
        std::string(kestro::channels::kAlertDialog),
        [view](const MethodCall& call, const MethodResult& result) {
            if (call.method != kestro::channels::kShowAlert) {
                result.error("unknown_method", "The alert dialog has no method " + call.method);
                return;
            }
            if (!isText(call.arguments, "title") || !isText(call.arguments, "message")) {
                result.error("bad_arguments", "An alert needs a title and a message text");
                return;
            }
            const std::optional<QStringList> buttons = buttonsOf(call.arguments);
            if (!buttons) {
                result.error("bad_arguments", "A question needs one to three button texts");
                return;
            }
            auto* box = new QMessageBox(
                QMessageBox::NoIcon,
                QString::fromStdString(call.arguments["title"].get<std::string>()),
                QString::fromStdString(call.arguments["message"].get<std::string>()),
                buttons->isEmpty() ? QMessageBox::Ok : QMessageBox::NoButton,
                view ? view->window() : nullptr);
            box->setAttribute(Qt::WA_DeleteOnClose);
            // Modal for the user, but shown with show(): no nested event loop, so the
            // tracker's timers and replies go on while the alert waits.
            box->setWindowModality(Qt::ApplicationModal);
            if (buttons->isEmpty()) {
                QObject::connect(box, &QDialog::finished, box, [result] { result.success(); });
            } else {
                QList<QAbstractButton*> added;  // in the order of the texts
                for (const QString& text : *buttons) {
                    added.push_back(box->addButton(text, QMessageBox::ActionRole));
                }
                // Esc, the close control, Enter and Space on the button that has the focus
                // first all answer as the last button does: a question is never answered
                // by a key pressed on the way back to the keyboard, nor left without an
                // answer that the caller knows.
                box->setEscapeButton(added.back());
                box->setDefaultButton(static_cast<QPushButton*>(added.back()));
                // Answered with the text asked for: a desktop may have put a mnemonic
                // into the one shown.
                QObject::connect(
                    box, &QDialog::finished, box, [box, added, texts = *buttons, result] {
                        const qsizetype pressed = added.indexOf(box->clickedButton());
                        result.success(
                            texts.at(pressed < 0 ? texts.size() - 1 : pressed).toStdString());
                    });
            }
            box->show();
        });
}
