/*
 * Checks that the build compiles C++20 consteval lambdas and links the JSON library.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

TEST(Toolchain, Cxx20AndJsonWork) {
  auto j = nlohmann::json::parse(R"({"key":"desktop_jwt","n":[1,2,3]})");
  EXPECT_EQ(j.at("key").get<std::string>(), "desktop_jwt");
  EXPECT_EQ(j.at("n").size(), 3u);
  constexpr auto square = [](int x) consteval { return x * x; };
  static_assert(square(7) == 49);
}
