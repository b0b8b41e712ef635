#include "app/reporting/sign_in_retry.h"

#include "app/remote/http_client.h"
#include "app/remote/reply_decoding.h"

namespace kestro::app::reporting {

bool signInFailureMayPass(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const remote::TransportError&) {
        return true;
    } catch (const remote::FormatError&) {
        return true;
    } catch (const remote::StatusError& e) {
        return e.status() >= 500;
    } catch (...) {
        return false;
    }
}

}  // namespace kestro::app::reporting
