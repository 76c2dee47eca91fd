// A decoder file of any kind we read, told by its content rather than its
// name (a session keeps the text without the file): our decoder JSON,
// IEM's decoder JSON, or an AmbDec preset.
#pragma once

#include <string>

#include "DecoderDescription.h"

namespace kivrig {

class RigPlayer;

enum class DecoderTextKind { OurJson, IemJson, Ambdec };

// JSON where the text opens with "{" (after a byte-order mark and blanks):
// IEM's where its "Decoder" has no "Bands", else ours; otherwise AmbDec.
DecoderTextKind decoderTextKind(const std::string& text);

// RigError naming origin and the reason, as each reader gives it.
DecoderDescription parseDecoderText(const std::string& text, const std::string& origin);
// The file's text and the decoder in it.
DecoderDescription readDecoderText(const std::string& path, std::string* text);

// The decoder of text, a loudspeaker or a binaural one, handed to the
// player (on its control thread): "" when it will play, else the reason
// naming origin, also kept as the player's lastError(); the decoder before
// plays on.
std::string loadDecoderText(RigPlayer& player, std::string text, const std::string& origin);

}  // namespace kivrig
