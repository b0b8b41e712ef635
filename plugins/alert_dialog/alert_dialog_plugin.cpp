#include "plugins/alert_dialog/alert_dialog_plugin.h"

#include <QMessageBox>
#include <QPointer>

#include "channels/channel_names.h"

namespace {

using kestro::channels::MethodCall;
using kestro::channels::MethodResult;

bool isText(const nlohmann::json& arguments, const char* name) {
    return arguments.is_object() && arguments.contains(name) && arguments[name].is_string();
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
            auto* box = new QMessageBox(
                QMessageBox::NoIcon,
                QString::fromStdString(call.arguments["title"].get<std::string>()),
                QString::fromStdString(call.arguments["message"].get<std::string>()),
                QMessageBox::Ok, view ? view->window() : nullptr);
            box->setAttribute(Qt::WA_DeleteOnClose);
            // Modal for the user, but shown with show(): no nested event loop, so the
            // tracker's timers and replies go on while the alert waits.
            box->setWindowModality(Qt::ApplicationModal);
            QObject::connect(box, &QDialog::finished, box, [result] { result.success(); });
            box->show();
        });
}
