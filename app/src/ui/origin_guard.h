#pragma once

namespace tessaly {

struct RequestHead;

// Protection against other web sites and DNS rebinding: any page the user
// visits can make the browser send requests to the loopback port, so a
// request must show that it comes from the HUD's own origin, or from a
// non-browser client that names no origin at all.
//
// True when every Host header names 127.0.0.1, localhost or [::1] (any
// port) and every Origin header is http:// followed by one of those (any
// port). Requests without these headers pass. Header names and host names
// are compared without regard to case. Pure; safe from any thread.
bool passes_origin_guard(const RequestHead& head);

}  // namespace tessaly
