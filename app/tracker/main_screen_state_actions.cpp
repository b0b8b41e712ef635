// What the main screen's buttons and links ask of the tracker.
#include "app/native/url_opener.h"
#include "app/remote/jira_protocol.h"
#include "app/tracker/main_screen_state.h"

namespace kestro::app::tracker {

void MainScreenState::startIssueAt(std::size_t position) {
    // The key is read from the issues as they are now, which a later search may have
    // replaced since the row was built.
    if (position >= _fields.issues.size() || !_fields.issues[position].is_object() ||
        !_fields.issues[position].contains("key") || !_fields.issues[position]["key"].is_string()) {
        base::reportUnhandledError(std::make_exception_ptr(
            base::Error("No issue key at position " + std::to_string(position))));
        return;
    }
    changeJiraTask(_fields.issues[position]["key"].get<std::string>());
}

void MainScreenState::openIssuePage(const std::string& key) {
    std::string url;
    try {
        url = remote::issuePageUrl(_services.remote.jiraBaseUrl, key);
    } catch (...) {
        base::reportUnhandledError(std::current_exception());
        return;
    }
    native::UrlOpener(_services.channels).open(std::move(url)).detach();
}

void MainScreenState::openDownloadPage() {
    native::UrlOpener(_services.channels).open(_services.remote.trackerBaseUrl).detach();
}

void MainScreenState::refreshIssues() {
    httpGetMyUnresolvedIssues().detach();
}

}  // namespace kestro::app::tracker
