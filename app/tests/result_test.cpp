/*
 * Checks how os_error turns an error code into a short message and a longer diagnostic. Fake
 * categories control the text a code reports, so the fallback from a missing text to the error
 * class can be tested on any platform. The last test passes a real code from the standard library
 * instead.
 */
#include "engine/result.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

namespace tessaly {
namespace {

// A system category that knows one error class (10048: address in use) and
// gives every code the same text, as Wine and some Windows installations do
// ("asio.system error").
class FakeSystemCategory final : public std::error_category {
 public:
  // Keeps the pointer without copying, so the text has to outlive the category, as the literals
  // below do.
  explicit FakeSystemCategory(const char* text) : text_(text) {}
  const char* name() const noexcept override { return "fake"; }
  std::string message(int /*value*/) const override { return text_; }
  // 10048 maps to the portable condition, so such a code compares equal to
  // std::errc::address_in_use. Any other value, such as 77777, stays in this category and matches
  // no std::errc.
  std::error_condition default_error_condition(int value) const noexcept override {
    return value == kAddressInUse ? std::errc::address_in_use : std::error_condition(value, *this);
  }
  static constexpr int kAddressInUse = 10048;

 private:
  const char* text_;
};

// An error_code refers to its category by pointer, so these objects live as long as the program.
const FakeSystemCategory with_texts("Only one usage of each socket address is permitted.");
const FakeSystemCategory without_texts("fake error");
const FakeSystemCategory unknown_texts("Unknown error");

TEST(Result, OsErrorNamesTheTextKindAndCode) {
  struct Case {
    const char* name;
    std::error_code code;
    std::string diagnostic;  // the message is its part before " (kind"
  };
  constexpr int kInUse = FakeSystemCategory::kAddressInUse;
  const Case cases[] = {
      {"system text", std::error_code(kInUse, with_texts),
       "Only one usage of each socket address is permitted. (kind: AddrInUse, os error 10048)"},
      {"no text, known kind", std::error_code(kInUse, without_texts),
       "Address already in use (kind: AddrInUse, os error 10048)"},
      {"no text, unknown kind", std::error_code(77777, without_texts),
       "Unknown system error (kind: Other, os error 77777)"},
      {"C run time without a text", std::error_code(kInUse, unknown_texts),
       "Address already in use (kind: AddrInUse, os error 10048)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Error error = os_error(c.code);
    // From "Address already in use (kind: AddrInUse, os error 10048)" this keeps "Address already
    // in use".
    EXPECT_EQ(error.message, c.diagnostic.substr(0, c.diagnostic.find(" (kind")));
    EXPECT_EQ(error.describe(), c.diagnostic);
  }
}

TEST(Result, OsErrorClassesSystemCodesByKind) {
  const Error error = os_error(std::make_error_code(std::errc::broken_pipe));
  // The search text stops before the number, because the value behind broken_pipe is up to the
  // platform.
  EXPECT_NE(error.describe().find("(kind: BrokenPipe, os error "), std::string::npos)
      << error.describe();
}

}  // namespace
}  // namespace tessaly
