#pragma once
// A JSON text read for a check that must not be fooled by it: driver/json_document.h.
#include "driver/json_document.h"

namespace cli {

using driver::configuration::JsonDocument;
using driver::configuration::jsonPointer;
using driver::configuration::parseJsonDocument;

}  // namespace cli
