# Turns page.html into a C++ source holding its bytes, so the program serves
# the page without reading any file at run time.
#   cmake -DINPUT=page.html -DOUTPUT=hud_page_data.cpp -P embed_page.cmake
file(READ "${INPUT}" page_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," page_bytes "${page_hex}")
# Sixteen bytes to a line keeps the generated file readable in a diff tool.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " page_bytes "${page_bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from page.html by embed_page.cmake; edit page.html instead.
#include \"ui/hud_page.h\"

namespace tessaly {

namespace {

constexpr unsigned char kPageBytes[] = {
    ${page_bytes}
};

}  // namespace

std::string_view hud_page() {
  return {reinterpret_cast<const char*>(kPageBytes), sizeof kPageBytes};
}

}  // namespace tessaly
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
