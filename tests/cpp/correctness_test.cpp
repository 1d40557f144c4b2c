// The canonical number texts of literal dictionary keys: equal exactly when Python
// takes the numbers as equal keys.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lint/correctness.h"

namespace {

using tw::lint::float_key;

TEST(Correctness, FloatKeys) {
  EXPECT_EQ(float_key(0.0), "0");
  EXPECT_EQ(float_key(-0.0), "0");
  EXPECT_EQ(float_key(1.0), "1");
  EXPECT_EQ(float_key(-3.0), "-3");
  EXPECT_EQ(float_key(1e20), "100000000000000000000");
  EXPECT_EQ(float_key(std::ldexp(1.0, 70)), "1180591620717411303424");
  EXPECT_EQ(float_key(-std::ldexp(1.0, 70)), "-1180591620717411303424");
  EXPECT_EQ(float_key(9007199254740993.0), "9007199254740992");  // rounded when parsed
  EXPECT_EQ(float_key(1e300), "100000000000000005250476025520442024870446858110815915491585411551180245798890819578637137"
            "508044786404370444383288387817694252323536043057564479218478670698284838720092657580373783"
            "023379478809005936895323497079994508111903896764088007465274278014249457925878882005684283"
            "8115669472196386865459400540160");  // int(1e300)
  EXPECT_EQ(float_key(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(float_key(-std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(float_key(0.5), "f4602678819172646912");
  EXPECT_NE(float_key(0.5), float_key(0.25));
  double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(float_key(nan), float_key(nan));
  EXPECT_EQ(float_key(nan).substr(0, 3), "nan");
  EXPECT_NE(float_key(nan), float_key(-nan));  // another bit pattern, another key
}

}  // namespace
