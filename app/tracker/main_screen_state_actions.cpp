// What the main screen's buttons and links ask of the tracker.
#include "app/native/url_opener.h"
#include "app/remote/jira_protocol.h"
#include "app/tracker/main_screen_state.h"

namespace kestro::app::tracker {

void MainScreenState::openIssuePage(const std::string& key) {
    std::string url;
    // Any exception from building the URL goes to reportUnhandledError, and no page opens.
    try {
        url = remote::issuePageUrl(_services.remote.jiraBaseUrl, key);
    } catch (...) {
        base::reportUnhandledError(std::current_exception());
        return;
    }
    // The opener's future is detached, so the control returns at once without waiting for the
    // browser.
    native::UrlOpener(_services.channels).open(std::move(url)).detach();
}

void MainScreenState::openDownloadPage() {
    native::UrlOpener(_services.channels).open(_services.remote.trackerBaseUrl).detach();
}

void MainScreenState::refreshIssues() {
    // The returned reply is dropped; the request updates the issue rows itself.
    httpGetMyUnresolvedIssues().detach();
}

}  // namespace kestro::app::tracker
