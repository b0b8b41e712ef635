#pragma once

#include <QByteArray>

namespace kestro::sandbox {

// The sandbox's page: what arrived, the active faults and a form per endpoint to change
// them while a person watches the tracker.
QByteArray sandboxPage();

}  // namespace kestro::sandbox
