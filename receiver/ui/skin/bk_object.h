// The root of the skin engine's classes: elements, style classes and skins
// are all loaded from an XML element by passing each attribute, in document
// order, to SetAttribute, which reports the names it does not know.
#pragma once

#include <string>
#include <string_view>

namespace tinyxml2 {
class XMLElement;
}
struct BkLoadReport;

class CBkObject {
 public:
  virtual ~CBkObject() = default;
  // True when name is this class's element name or that of one of its bases.
  virtual bool IsClass(std::string_view name) const { return name == ElementName(); }
  virtual std::string_view ElementName() const = 0;
  // Applies every attribute; names the class does not know go to the report.
  virtual void Load(const tinyxml2::XMLElement& element, BkLoadReport* report);
  // False for a name the class does not know.
  virtual bool SetAttribute(std::string_view name, std::string_view value, bool loading) = 0;
};

// The attributes no element of ours acts on but the documents may carry:
// accepted without effect.
bool IsIgnoredAttribute(std::string_view element, std::string_view name);
