#pragma once

#include <string_view>

namespace tessaly {

// The canvas page served at "/", embedded into the program at build time
// from page.html. Static data; safe from any thread.
std::string_view hud_page();

}  // namespace tessaly
