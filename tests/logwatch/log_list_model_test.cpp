/*
 * Tests the log list model's line store. Append returns the row a line landed in, and LineAt
 * returns an empty string for any row outside the range. Once kMaxLines is reached, the oldest
 * line is dropped, so row indices shift down by one per append. TextOfRows joins the named rows in
 * the order given.
 */
#include "log_list_model.h"

#include <gtest/gtest.h>

namespace {

TEST(LogListModelTest, KeepsLinesInArrivalOrder) {
  LogListModel model;
  EXPECT_EQ(model.Count(), 0);
  EXPECT_EQ(model.Append("first"), 0);
  EXPECT_EQ(model.Append(""), 1);
  EXPECT_EQ(model.Append("第三 %s"), 2);
  EXPECT_EQ(model.Count(), 3);
  EXPECT_EQ(model.LineAt(0), "first");
  EXPECT_EQ(model.LineAt(1), "");
  EXPECT_EQ(model.LineAt(2), "第三 %s");
  EXPECT_EQ(model.LineAt(3), "");
  EXPECT_EQ(model.LineAt(-1), "");
}

TEST(LogListModelTest, KeepsOnlyTheNewestLines) {
  LogListModel model;
  const int total = LogListModel::kMaxLines + 5;
  for (int i = 0; i < total; ++i) model.Append("line " + std::to_string(i));
  EXPECT_EQ(model.Count(), LogListModel::kMaxLines);
  EXPECT_EQ(model.LineAt(0), "line 5");
  EXPECT_EQ(model.LineAt(LogListModel::kMaxLines - 1), "line " + std::to_string(total - 1));
  EXPECT_EQ(model.Append("newest"), LogListModel::kMaxLines - 1);
  EXPECT_EQ(model.LineAt(0), "line 6");
}

TEST(LogListModelTest, TextOfRowsPutsOneLinePerLine) {
  LogListModel model;
  for (const char* line : {"a", "b", "", "d"}) model.Append(line);
  EXPECT_EQ(model.TextOfRows({3}), "d");
  EXPECT_EQ(model.TextOfRows({0, 1, 2, 3}), "a\nb\n\nd");
  // Row 7 does not exist and is skipped without leaving an empty line. The given order is kept, so
  // the result is "b" before "a".
  EXPECT_EQ(model.TextOfRows({1, 7, 0}), "b\na");
  EXPECT_EQ(model.TextOfRows({}), "");
}

}  // namespace
