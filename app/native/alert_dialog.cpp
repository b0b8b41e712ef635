#include "app/native/alert_dialog.h"

#include "channels/channel_names.h"

namespace kestro::app::native {

base::Future<void> AlertDialog::show(std::string title, std::string message) {
    channels::MethodCall call{std::string(channels::kShowAlert), nlohmann::json::object()};
    call.arguments["title"] = std::move(title);
    call.arguments["message"] = std::move(message);
    (void)co_await _channels.invokeMethod(std::string(channels::kAlertDialog), std::move(call));
}

}  // namespace kestro::app::native
