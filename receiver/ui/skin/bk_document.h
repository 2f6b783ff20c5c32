// A parsed skin document.
#pragma once

#include <tinyxml2.h>

struct BkDocument {
  tinyxml2::XMLDocument xml;
  const tinyxml2::XMLElement* Root() const { return xml.RootElement(); }
};
