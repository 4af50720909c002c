#pragma once
// The man pages' words on each kind of file the tool reads or writes, in
// both languages. Which kinds there are, their extensions and how each is
// told come from graphics::kFileKinds; make_option_docs lists them from
// there and refuses a kind the tool reads or writes that has no words here.

#include <span>
#include <string_view>

#include "graphics/file_kinds.h"
#include "options.h"

namespace cli {

struct TKindManual {
  graphics::TFileKind Kind;
  std::string_view Name;    // as the format names itself: "JPEG"
  TBothLanguages Reads{};   // roff; empty for a kind the tool reads not
  TBothLanguages Writes{};  // roff; empty for a kind the tool writes not
};

std::span<const TKindManual> KindManuals();
// nullptr for a kind without words.
const TKindManual* KindManualOf(graphics::TFileKind kind);

// How the tool tells an input of this kind: by the name's extension, as the
// window does, or else by its content; neither for kinds that are another's
// by content (JPS and MPO are JPEG).
bool ReadByExtension(const graphics::TFileKindInfo& kind);
bool ReadByContent(const graphics::TFileKindInfo& kind);

}  // namespace cli
