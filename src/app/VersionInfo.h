#pragma once

#include <QString>

namespace quill {

// The program's four-number version ("0.1.0.0"), fixed when the program is built.
QString readVersionString();

} // namespace quill
