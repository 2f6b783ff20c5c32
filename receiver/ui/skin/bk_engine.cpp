/*
 * Loads the skin engine's resources and keeps caches of fonts and images. Documents and images are
 * files named by numeric id, looked up first in the skin folder and then in the resource folder;
 * LoadDocument reads and parses one of them. Init loads the strings, takes the base font face from
 * string 1, and then fills the name-keyed tables of skins and styles from their own documents;
 * each problem goes to a BkLoadReport and to the log. Font descriptions and PNG surfaces are made
 * on first request and cached by key. The engine is one static instance over the program folder's
 * "skin" directory.
 */
#include "receiver/ui/skin/bk_engine.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <tinyxml2.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/debug_log.h"
#include "platform/system.h"
#include "receiver/ui/skin/bk_document.h"
#include "receiver/ui/skin/bk_skin.h"
#include "receiver/ui/skin/bk_style.h"

namespace {

// Fixed resource ids of the three documents Init reads, and the base font height in pixels.
constexpr int kStringsDocument = 102;
constexpr int kSkinsDocument = 100;
constexpr int kStylesDocument = 101;
constexpr int kBaseFontHeight = 12;

// Reads the whole file as bytes; nullopt when the file cannot be opened.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

void BkLoadReport::Add(std::string problem) {
  // Each problem is also logged at once, whether or not anyone reads the report.
  VPLog("skin: %s", problem.c_str());
  problems.push_back(std::move(problem));
}

std::string BkResources::Find(int id, const char* extension) const {
  // For example, id 7 with "png" gives "/7.png".
  std::string name = "/" + std::to_string(id) + "." + extension;
  std::error_code error;
  // The skin folder overrides file by file; otherwise the resource folder's path is returned even
  // if no file is there, and the caller finds out when it opens it. The error_code form does not
  // throw.
  if (!skin_folder_.empty() && std::filesystem::is_regular_file(skin_folder_ + name, error))
    return skin_folder_ + name;
  return folder_ + name;
}

std::optional<std::string> BkResources::Document(int id) const { return ReadFile(Find(id, "xml")); }

std::string BkResources::ImagePath(int id) const { return Find(id, "png"); }

void BkString::Load(const tinyxml2::XMLElement* root, BkLoadReport* report) {
  for (const tinyxml2::XMLElement* s = root->FirstChildElement(); s; s = s->NextSiblingElement()) {
    // Only <s> children are read; any other element is reported and skipped.
    if (std::string_view(s->Name()) != "s") {
      if (report) report->Add(std::string("unknown element <") + s->Name() + "> in strings");
      continue;
    }
    int id = s->IntAttribute("id", -1);
    // A missing or negative id is skipped, a repeated id replaces the earlier text, and an element
    // without text maps to an empty string.
    if (id >= 0) strings_[id] = s->GetText() ? s->GetText() : "";
  }
}

std::optional<std::string> BkString::Get(int id) const {
  auto it = strings_.find(id);
  if (it == strings_.end()) return std::nullopt;
  return it->second;
}

// Replaces each "%strN%" (one or more digits right after "%str") with string N, or with nothing
// when N is unknown: "a%str3%b" with string 3 "X" gives "aXb".
std::string BkString::Expand(const std::string& text) const {
  std::string out;
  size_t at = 0;
  while (true) {
    size_t marker = text.find("%str", at);
    if (marker == std::string::npos) break;
    size_t digits = marker + 4;
    size_t end = digits;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    // No digits, or no closing '%' after them, as in "%str%" or "%str4": the text through "%str"
    // is copied and the scan goes on after it.
    if (end == digits || end >= text.size() || text[end] != '%') {
      out.append(text, at, digits - at);  // not a marker: kept as it is
      at = digits;
      continue;
    }
    out.append(text, at, marker - at);
    int id = 0;
    // The digits between "%str" and the closing '%' are parsed as the id.
    std::from_chars(text.data() + digits, text.data() + end, id);
    if (auto value = Get(id)) out += *value;
    at = end + 1;
  }
  out.append(text, at, std::string::npos);
  return out;
}

// The system's font for Simplified Chinese. Named after the face, so that
// Chinese texts take its glyph forms rather than those of whichever CJK face
// the fallback would meet first.
std::string SystemCjkFace() {
  // Computed once per process: fontconfig's best match for sans-serif in zh-cn, after config and
  // default substitution; empty when nothing matches or the match has no family.
  static const std::string face = [] {
    std::string name;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=zh-cn"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
      FcChar8* family = nullptr;
      if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch)
        name = reinterpret_cast<const char*>(family);
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return name;
  }();
  return face;
}

BkFontPool::BkFontPool() = default;
BkFontPool::~BkFontPool() { Clear(); }

void BkFontPool::Clear() {
  // The pool owns the descriptions it handed out; they are freed here.
  for (auto& [key, font] : fonts_) pango_font_description_free(font);
  fonts_.clear();
}

void BkFontPool::SetBase(const std::string& face, int height_px) {
  face_ = face;
  height_ = height_px;
  // Each cached description has the face and height built in, so a new base empties the cache.
  Clear();
}

const PangoFontDescription* BkFontPool::Get(uint16_t key_value) {
  auto it = fonts_.find(key_value);
  if (it != fonts_.end()) return it->second;
  BkFontKey key = FontKeyFromValue(key_value);
  PangoFontDescription* font = pango_font_description_new();
  // The face first, the system's CJK face for the characters it lacks.
  std::string families = face_;
  if (!SystemCjkFace().empty()) families += "," + SystemCjkFace();
  pango_font_description_set_family(font, families.c_str());
  // Absolute pixel size of base height plus enlarge, at least 1: base 12 with enlarge -14 gives 1.
  pango_font_description_set_absolute_size(font, std::max(1, height_ + key.enlarge) * PANGO_SCALE);
  pango_font_description_set_weight(font, key.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(font, key.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  // The pool keeps ownership; the pointer stays valid until Clear or SetBase.
  fonts_[key_value] = font;
  return font;
}

BkPngPool::~BkPngPool() {
  for (auto& [key, surface] : images_) cairo_surface_destroy(surface);
}

cairo_surface_t* BkPngPool::Get(const BkResources& resources, int id, std::optional<BkColor> mask) {
  // The id is paired with the mask, or -1 when there is none, so an image with and without a
  // colour key is cached twice.
  std::pair<int, int64_t> key{id, mask ? static_cast<int64_t>(*mask) : -1};
  auto it = images_.find(key);
  if (it != images_.end()) return it->second;
  std::string path = resources.ImagePath(id);
  cairo_surface_t* loaded = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(loaded) != CAIRO_STATUS_SUCCESS) {
    VPLog("skin: image %d cannot be loaded from %s", id, path.c_str());
    cairo_surface_destroy(loaded);
    // The failure is cached as nullptr, so a missing image is tried and logged only once.
    images_[key] = nullptr;
    return nullptr;
  }
  // One known pixel format for drawing and for the colour key.
  int width = cairo_image_surface_get_width(loaded),
      height = cairo_image_surface_get_height(loaded);
  // Painting onto a new ARGB32 surface converts the PNG from whatever format it has, RGB24
  // included.
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(image);
  cairo_set_source_surface(cr, loaded, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(loaded);
  if (mask) {
    // Cairo needs a flush before the pixel data is edited directly, and mark_dirty after.
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < height; ++y) {
      // The stride can be larger than width * 4, so rows are addressed through it.
      auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
      for (int x = 0; x < width; ++x)
        if ((row[x] & 0xFF000000u) == 0xFF000000u && (row[x] & 0xFFFFFF) == *mask) row[x] = 0;
    }
    cairo_surface_mark_dirty(image);
  }
  images_[key] = image;
  return image;
}

BkEngine& BkEngine::Instance() {
  // A function-local static, built on the first call.
  static BkEngine engine(platform::ProgramFolder() + "/skin");
  return engine;
}

BkEngine::BkEngine(std::string resource_folder) : resources_(std::move(resource_folder)) {}
BkEngine::~BkEngine() = default;

std::unique_ptr<BkDocument> BkEngine::LoadDocument(int id, BkLoadReport* report) {
  std::optional<std::string> text = resources_.Document(id);
  BkLoadReport local;
  // A local report keeps problems logged when the caller passes none.
  if (!report) report = &local;
  if (!text) {
    report->Add("document " + std::to_string(id) + " not found");
    return nullptr;
  }
  auto document = std::make_unique<BkDocument>();
  // A parse error and a document without a root element both fail, with tinyxml2's error text.
  if (document->xml.Parse(text->data(), text->size()) != tinyxml2::XML_SUCCESS ||
      !document->Root()) {
    report->Add("document " + std::to_string(id) + " does not parse: " + document->xml.ErrorStr());
    return nullptr;
  }
  return document;
}

int BkEngine::Init(BkLoadReport* report) {
  BkLoadReport local;
  if (!report) report = &local;
  // Loading goes on after a failure so that as much as possible gets loaded; the result is -1 if
  // any of the three documents failed, and 0 otherwise.
  int result = 0;
  if (auto strings = LoadDocument(kStringsDocument, report))
    strings_.Load(strings->Root(), report);
  else
    result = -1;
  // Must run after the strings are loaded: string 1 names the base face, and without it the pool's
  // current face is kept.
  fonts_.SetBase(strings_.Get(1).value_or(fonts_.Face()), kBaseFontHeight);
  if (LoadSkins(report) != 0) result = -1;
  if (LoadStyles(report) != 0) result = -1;
  return result;
}

int BkEngine::LoadSkins(BkLoadReport* report) {
  auto document = LoadDocument(kSkinsDocument, report);
  if (!document) return -1;
  for (const tinyxml2::XMLElement* e = document->Root()->FirstChildElement(); e;
       e = e->NextSiblingElement()) {
    std::string_view kind = e->Name();
    std::unique_ptr<CBkSkinBase> skin;
    // The element name selects the skin class; unknown names are reported and skipped.
    if (kind == "png")
      skin = std::make_unique<CBkPngSkin>(*this);
    else if (kind == "imglst")
      skin = std::make_unique<CBkImageSkin>(*this);
    else if (kind == "button")
      skin = std::make_unique<CBkSkinButton>();
    else if (kind == "imgframe")
      skin = std::make_unique<CBkSkinImgFrame>(*this);
    else if (kind == "imghorzex")
      skin = std::make_unique<CBkSkinImgHorzExtend>(*this);
    else if (kind == "gradation")
      skin = std::make_unique<CBkSkinGradation>();
    if (!skin) {
      report->Add("unknown skin kind <" + std::string(kind) + ">");
      continue;
    }
    skin->Load(*e, report);
    // Stored under the "name" attribute; a missing name uses the empty key, and a later skin with
    // the same name replaces the earlier one.
    skins_[e->Attribute("name") ? e->Attribute("name") : ""] = std::move(skin);
  }
  return 0;
}

int BkEngine::LoadStyles(BkLoadReport* report) {
  auto document = LoadDocument(kStylesDocument, report);
  if (!document) return -1;
  for (const tinyxml2::XMLElement* e = document->Root()->FirstChildElement(); e;
       e = e->NextSiblingElement()) {
    if (std::string_view(e->Name()) != "class") {
      report->Add("unknown element <" + std::string(e->Name()) + "> in styles");
      continue;
    }
    auto style = std::make_unique<BkStyle>();
    style->Load(*e, report);
    // The name is copied before the style is moved into the table; as with skins, a repeated name
    // replaces the earlier style.
    std::string name = style->name;
    styles_[name] = std::move(style);
  }
  return 0;
}

CBkSkinBase* BkEngine::Skin(const std::string& name) {
  auto it = skins_.find(name);
  // Unknown names give null; the element drawing code then leaves that part undrawn.
  return it == skins_.end() ? nullptr : it->second.get();
}

const BkStyle* BkEngine::Style(const std::string& name) {
  auto it = styles_.find(name);
  return it == styles_.end() ? nullptr : it->second.get();
}
