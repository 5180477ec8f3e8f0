// The demo install folder that `make run` plays and the end-to-end tests use.
#pragma once
#include <string>

namespace datakit {

// Writes every file of the demo into dir (created when missing); false and a
// message on stderr when a file cannot be written.
bool WriteDemo(const std::string& dir);

}  // namespace datakit
