#include "host/windows/message_loop.h"

#include <windows.h>

namespace kestro::host {

void RunMessageLoop() {
    MSG message;
    // GetMessageW returns -1 on an error; going on would spin on the same error forever.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace kestro::host
