/*
 * Sends each alert as a show-alert call on the alert-dialog channel, with a title, a message and,
 * for a question, the buttons, then waits for the reply as a coroutine. show drops the reply, and
 * ask keeps it only when it names an offered button.
 */
#include "app/native/alert_dialog.h"

#include <algorithm>

#include "channels/channel_names.h"

namespace kestro::app::native {

base::Future<void> AlertDialog::show(std::string title, std::string message) {
    channels::MethodCall call{std::string(channels::kShowAlert), nlohmann::json::object()};
    call.arguments["title"] = std::move(title);
    call.arguments["message"] = std::move(message);
    (void)co_await _channels.invokeMethod(std::string(channels::kAlertDialog), std::move(call));
}

base::Future<std::optional<std::string>> AlertDialog::ask(std::string title, std::string message,
                                                          std::vector<std::string> buttons) {
    channels::MethodCall call{std::string(channels::kShowAlert), nlohmann::json::object()};
    call.arguments["title"] = std::move(title);
    call.arguments["message"] = std::move(message);
    // The buttons are copied, not moved, because the list is needed again to check the answer.
    call.arguments["buttons"] = buttons;
    const nlohmann::json answer =
        co_await _channels.invokeMethod(std::string(channels::kAlertDialog), std::move(call));
    // Only one of the buttons offered is an answer.
    if (answer.is_string() &&
        std::find(buttons.begin(), buttons.end(), answer.get<std::string>()) != buttons.end()) {
        co_return answer.get<std::string>();
    }
    // A reply that is not text, or one no button carries, such as "Maybe" for {"Yes", "No"}, ends
    // here.
    co_return std::nullopt;
}

}  // namespace kestro::app::native
