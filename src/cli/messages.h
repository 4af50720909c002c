#pragma once
// The batch tool's own message; the picture library's are in graphics/messages.h.

namespace cli::messages {

// %s: the output file, then the input that writes it already.
inline constexpr char kOutputTaken[] = "Ausgabedatei %s wird schon von %s geschrieben";

}  // namespace cli::messages
