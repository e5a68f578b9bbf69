#include "Ui/Common/LayoutRows.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A row whose button replaces the rows it sits in and then goes on with its own state, as a row
// does whose action publishes a new state at once.
class RebuildingRow final : public QWidget
{
public:
    explicit RebuildingRow(std::function<void()> rebuild, QWidget *parent = nullptr) : QWidget(parent)
    {
        button = new QPushButton(QStringLiteral("Refresh"), this);
        QObject::connect(button, &QPushButton::clicked, this, [this, rebuild = std::move(rebuild)] {
            rebuild();
            ++handled;
            button->setText(QStringLiteral("Refreshing"));
        });
    }

    QPushButton *button = nullptr;
    int handled = 0;
};

// The widgets the view holds directly.
QList<QWidget *> rowsOf(const QWidget &view) { return view.findChildren<QWidget *>(Qt::FindDirectChildrenOnly); }

void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace

TEST(LayoutRowsTest, ARowsOwnClickMayReplaceTheRows)
{
    QWidget view;
    auto *column = new QVBoxLayout(&view);
    int rebuilds = 0;
    std::function<void()> rebuild;
    rebuild = [&] {
        ++rebuilds;
        LayoutRows::clear(column);
        auto *row = new RebuildingRow(rebuild, &view);
        column->addWidget(row);
        row->show();
    };
    rebuild();

    QPointer<RebuildingRow> first = static_cast<RebuildingRow *>(column->itemAt(0)->widget());
    first->button->click();

    // The clicked row lived through its own handler, and is out of the view already.
    EXPECT_EQ(rebuilds, 2);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->handled, 1);
    EXPECT_EQ(first->button->text(), QStringLiteral("Refreshing"));
    EXPECT_TRUE(first->isHidden());
    EXPECT_EQ(first->parentWidget(), nullptr);
    ASSERT_EQ(column->count(), 1);
    QPointer<RebuildingRow> second = static_cast<RebuildingRow *>(column->itemAt(0)->widget());
    EXPECT_NE(second.data(), first.data());
    EXPECT_EQ(rowsOf(view), QList<QWidget *>{second.data()});

    runDeferredDeletes();
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_FALSE(second->isHidden());

    // The new row's click replaces it in turn.
    second->button->click();
    EXPECT_EQ(second->handled, 1);
    runDeferredDeletes();
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(rebuilds, 3);
    EXPECT_EQ(column->count(), 1);
}

TEST(LayoutRowsTest, EveryItemFromTheFirstOnLeavesAtOnceAndTheWidgetsGoLater)
{
    QWidget view;
    auto *column = new QVBoxLayout(&view);
    auto *header = new QLabel(QStringLiteral("Header"), &view);
    column->addWidget(header);
    QPointer<QLabel> row = new QLabel(QStringLiteral("Row"), &view);
    column->addWidget(row);
    auto *nested = new QHBoxLayout;
    QPointer<QLayout> nestedGuard = nested;
    QPointer<QLabel> left = new QLabel(QStringLiteral("Left"), &view);
    QPointer<QLabel> right = new QLabel(QStringLiteral("Right"), &view);
    nested->addWidget(left);
    nested->addStretch(1);
    nested->addWidget(right);
    column->addLayout(nested);
    column->addStretch(1);
    ASSERT_EQ(column->count(), 4);

    LayoutRows::clear(column, 1);

    // Out of the layout and the view at once; the header before the first stays.
    ASSERT_EQ(column->count(), 1);
    EXPECT_EQ(column->itemAt(0)->widget(), header);
    EXPECT_EQ(header->parentWidget(), &view);
    EXPECT_FALSE(header->isHidden());
    EXPECT_TRUE(nestedGuard.isNull());
    for (const QPointer<QLabel> &old : {row, left, right}) {
        ASSERT_FALSE(old.isNull()) << "deleted at once";
        EXPECT_TRUE(old->isHidden()) << old->text().toStdString();
        EXPECT_EQ(old->parentWidget(), nullptr) << old->text().toStdString();
    }
    EXPECT_EQ(rowsOf(view), QList<QWidget *>{header});

    runDeferredDeletes();
    EXPECT_TRUE(row.isNull());
    EXPECT_TRUE(left.isNull());
    EXPECT_TRUE(right.isNull());
    EXPECT_EQ(column->itemAt(0)->widget(), header);

    // Clearing from the start empties the layout.
    QPointer<QLabel> headerGuard = header;
    LayoutRows::clear(column);
    EXPECT_EQ(column->count(), 0);
    runDeferredDeletes();
    EXPECT_TRUE(headerGuard.isNull());
}
