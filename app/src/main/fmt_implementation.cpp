// fmt's compiled part, built into the program so that it needs neither the
// shared libfmt nor the shared C++ runtime that libfmt pulls in: loading
// and relocating those two libraries costs more than the program's whole
// start-up. The explicit instantiations are those that <fmt/format.h>
// declares `extern template` for non-header-only use.

#include <fmt/format-inl.h>

FMT_BEGIN_NAMESPACE
namespace detail {

template FMT_API auto thousands_sep_impl<char>(locale_ref) -> thousands_sep_result<char>;
template FMT_API auto thousands_sep_impl<wchar_t>(locale_ref) -> thousands_sep_result<wchar_t>;
template FMT_API auto decimal_point_impl(locale_ref) -> char;
template FMT_API auto decimal_point_impl(locale_ref) -> wchar_t;

}  // namespace detail
FMT_END_NAMESPACE
