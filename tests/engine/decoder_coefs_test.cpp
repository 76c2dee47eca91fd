/*
 * Checks that a newly built coefficient store has four components, eight speakers and no name.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AmbiDecoderClass.h"
#include "DecoderCoefsClass.h"

TEST(DecoderCoefs, DefaultStoreIsFourByEightAndUnnamed)
{
    KivDecoderCoefs store;
    EXPECT_EQ(store.getInChannels(), 4);
    EXPECT_EQ(store.getOutChannels(), 8);
    EXPECT_TRUE(store.name.empty());
}
