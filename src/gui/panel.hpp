#pragma once

#include "gui/component.hpp"

namespace gui {

enum class Region { north, center };

// A plain panel.
class Panel : public Component {
 public:
  Panel();

  // "North" runs along the top at the component's preferred height;
  // "Center" takes the rest.
  void setBorderLayout(int horizontalGap, int verticalGap);
  void add(Component& component, Region region);
};

}  // namespace gui
