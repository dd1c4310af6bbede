#pragma once

#include "modules/Module.h"

namespace talvor::kind
{
/** The signal kinds a panel gives its jacks, as the ints the Jack widget takes. */
constexpr int cv = static_cast<int> (PortKind::cv);
constexpr int audio = static_cast<int> (PortKind::audio);
constexpr int gate = static_cast<int> (PortKind::gate);
} // namespace talvor::kind
