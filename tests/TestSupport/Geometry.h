#pragma once

#include <QtCore/QRectF>

#include <gtest/gtest.h>

// Expects two rectangles to be the same up to the rounding of a double.
inline void expectRect(const QRectF &actual, const QRectF &expected)
{
    EXPECT_DOUBLE_EQ(actual.x(), expected.x());
    EXPECT_DOUBLE_EQ(actual.y(), expected.y());
    EXPECT_DOUBLE_EQ(actual.width(), expected.width());
    EXPECT_DOUBLE_EQ(actual.height(), expected.height());
}
