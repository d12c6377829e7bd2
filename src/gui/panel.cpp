#include "gui/panel.hpp"

#include <QLayout>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "gui/bridge.hpp"

namespace gui {
namespace {

// North along the top at its preferred height, Center takes the rest.
// It asks nothing of the window's size, so the window keeps the size it is given.
class BorderLayout : public QLayout {
 public:
  // Without West and East regions, only the vertical gap ever shows.
  explicit BorderLayout(int verticalGap) : verticalGap(verticalGap) {
    setContentsMargins(0, 0, 0, 0);
    setSizeConstraint(QLayout::SetNoConstraint);
  }
  ~BorderLayout() override {
    delete north;
    delete center;
  }

  void put(QWidget* widget, Region region) {
    addChildWidget(widget);
    QLayoutItem*& slot = region == Region::north ? north : center;
    delete slot;
    slot = new QWidgetItem(widget);
    invalidate();
  }

  void addItem(QLayoutItem* item) override { put(item->widget(), Region::center); delete item; }
  int count() const override { return (north ? 1 : 0) + (center ? 1 : 0); }
  QLayoutItem* itemAt(int index) const override {
    const std::vector<QLayoutItem*> present = items();
    return index >= 0 && index < static_cast<int>(present.size()) ? present[index] : nullptr;
  }
  QLayoutItem* takeAt(int index) override {
    QLayoutItem* item = itemAt(index);
    if (item) (item == north ? north : center) = nullptr;
    return item;
  }
  QSize sizeHint() const override { return combine(&QLayoutItem::sizeHint); }
  QSize minimumSize() const override { return combine(&QLayoutItem::minimumSize); }

  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    // Placed directly: a region's size is the layout's to give, whatever the
    // widget's own size policy would allow.
    int top = rect.top();
    if (north) {
      const int height = north->sizeHint().height();
      north->widget()->setGeometry(QRect(rect.left(), top, rect.width(), height));
      top += height + verticalGap;
    }
    if (center)
      center->widget()->setGeometry(QRect(rect.left(), top, rect.width(), rect.bottom() + 1 - top));
  }

 private:
  std::vector<QLayoutItem*> items() const {
    std::vector<QLayoutItem*> present;
    if (north) present.push_back(north);
    if (center) present.push_back(center);
    return present;
  }
  QSize combine(QSize (QLayoutItem::*measure)() const) const {
    const QSize top = north ? (north->*measure)() : QSize(0, 0);
    const QSize rest = center ? (center->*measure)() : QSize(0, 0);
    const int gap = north && center ? verticalGap : 0;
    return QSize(std::max(top.width(), rest.width()), top.height() + gap + rest.height());
  }

  int verticalGap;
  QLayoutItem* north = nullptr;
  QLayoutItem* center = nullptr;
};

struct PanelImpl : Component::Impl {
  QPointer<QWidget> panel = new QWidget();

  ~PanelImpl() override { deleteIfUnplaced(panel); }
  QWidget* widget() const override { return panel; }
};

}  // namespace

Panel::Panel() : Component(std::make_unique<PanelImpl>()) {}

void Panel::setBorderLayout(int /*horizontalGap*/, int verticalGap) {
  QWidget& panel = *static_cast<PanelImpl&>(impl()).panel;
  delete panel.layout();
  panel.setLayout(new BorderLayout(verticalGap));
}

void Panel::add(Component& component, Region region) {
  static_cast<BorderLayout*>(widgetOf(*this)->layout())->put(widgetOf(component), region);
}

}  // namespace gui
