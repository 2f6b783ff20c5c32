// The skin engine's process-wide pools: where documents and images come from
// (resources by id, a configured skin folder first), the numbered strings,
// the fonts by key, the decoded images, and the named skins and style
// classes. Start-up loads them in the order strings (102), default font face
// (string 1), skins (100), style classes (101).
//
// Loading and lookups happen on the user-interface thread.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "receiver/ui/skin/bk_parse.h"

namespace tinyxml2 {
class XMLElement;
}

// What loading a document met that it does not know: element and attribute
// names, and documents that do not parse. Kept so that the resources can be
// checked, and logged once per load.
struct BkLoadReport {
  std::vector<std::string> problems;
  void Add(std::string problem);
};

// Documents and images by numeric id: "<id>.xml" and "<id>.png" in the
// resource folder (installed beside the program); with a skin folder set, a
// file of the same name there takes precedence.
class BkResources {
 public:
  explicit BkResources(std::string folder) : folder_(std::move(folder)) {}
  void SetSkinFolder(std::string folder) { skin_folder_ = std::move(folder); }
  std::optional<std::string> Document(int id) const;
  std::string ImagePath(int id) const;

 private:
  std::string Find(int id, const char* extension) const;
  std::string folder_;
  std::string skin_folder_;
};

// Numbered strings (document 102); "%strN%" in any text is replaced by string
// N, or by nothing when there is no such string.
class BkString {
 public:
  void Load(const tinyxml2::XMLElement* root, BkLoadReport* report);
  std::optional<std::string> Get(int id) const;
  std::string Expand(const std::string& text) const;

 private:
  std::map<int, std::string> strings_;
};

// Fonts by key over a base face and height, created once per key.
class BkFontPool {
 public:
  BkFontPool();
  ~BkFontPool();
  BkFontPool(const BkFontPool&) = delete;
  BkFontPool& operator=(const BkFontPool&) = delete;

  void SetBase(const std::string& face, int height_px);
  const std::string& Face() const { return face_; }
  int Height() const { return height_; }
  // Owned by the pool.
  const PangoFontDescription* Get(uint16_t key);

 private:
  void Clear();
  std::string face_ = "Tahoma";
  int height_ = 11;
  std::map<uint16_t, PangoFontDescription*> fonts_;
};

// Decoded images by resource id; a colour key makes matching pixels clear.
class BkPngPool {
 public:
  BkPngPool() = default;
  ~BkPngPool();
  BkPngPool(const BkPngPool&) = delete;
  BkPngPool& operator=(const BkPngPool&) = delete;
  // Null when the image cannot be loaded. Owned by the pool.
  cairo_surface_t* Get(const BkResources& resources, int id, std::optional<BkColor> mask = {});

 private:
  std::map<std::pair<int, int64_t>, cairo_surface_t*> images_;
};

class CBkSkinBase;
class BkStyle;

class BkEngine {
 public:
  // The process's engine over the resource folder beside the program.
  static BkEngine& Instance();
  explicit BkEngine(std::string resource_folder);
  ~BkEngine();

  // Loads strings, the default font, skins and style classes. 0 when all
  // four documents loaded, -1 when any did not (the others still load).
  int Init(BkLoadReport* report = nullptr);

  BkResources& Resources() { return resources_; }
  BkString& Strings() { return strings_; }
  BkFontPool& Fonts() { return fonts_; }
  BkPngPool& Images() { return images_; }
  // Null when there is no skin or style class of that name.
  CBkSkinBase* Skin(const std::string& name);
  const BkStyle* Style(const std::string& name);

  // Parses a document by id; null (and a report entry) when it is missing or
  // does not parse. The text is UTF-8; "%str" markers are left for the caller.
  std::unique_ptr<struct BkDocument> LoadDocument(int id, BkLoadReport* report);

 private:
  int LoadSkins(BkLoadReport* report);
  int LoadStyles(BkLoadReport* report);

  BkResources resources_;
  BkString strings_;
  BkFontPool fonts_;
  BkPngPool images_;
  std::map<std::string, std::unique_ptr<CBkSkinBase>> skins_;
  std::map<std::string, std::unique_ptr<BkStyle>> styles_;
};
