#include <gtest/gtest.h>

#include "support/data.h"
#include "support/fault.h"

TEST(Support, CheckThrowsFaultWithMessage) {
  EXPECT_NO_THROW(tw::check(true, "unused"));
  try {
    tw::check(false, "broken invariant");
    FAIL() << "no fault";
  } catch (const tw::Fault& f) {
    EXPECT_STREQ(f.what(), "broken invariant");
  }
}

TEST(Support, MissingDataFileIsAFault) {
  EXPECT_FALSE(tw::data::has("no/such/file.txt"));
  EXPECT_THROW(tw::data::file("no/such/file.txt"), tw::Fault);
}
