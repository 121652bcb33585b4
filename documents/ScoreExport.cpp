#include "documents/ScoreExport.h"

#include "analysis/BeatList.h"
#include "analysis/ChordList.h"
#include "analysis/ChordSymbol.h"
#include "analysis/ScoreContent.h"
#include "analysis/model/MusicChord.h"
#include "analysis/model/MusicKey.h"
#include "audio/WaveSpectrum.h"
#include "documents/MidiExport.h"
#include "documents/SpektrumDok.h"
#include "documents/XmlLatin1.h"
#include "framework/FileHelpers.h"
#include "framework/NumericHelpers.h"
#include "framework/PythonRunner.h"
#include "framework/ZipPacker.h"
#include "platform/Archive.h"
#include "platform/SafeSave.h"
#include "recognition/ToneNote.h"

#include <fmt/format.h>
#include <expat.h>
#include <fmt/printf.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const kQntXmlNamespace = "http://www.quintor-software.de/QntXML/1.0";

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

std::string fixed3(double v) { return fmt::format("{:.3f}", v); }

int fractionFloorDiv(CFraction a, CFraction b) {
  const CFraction q = a / b;
  const int n = q.numerator(), d = q.denominator();
  return n >= 0 ? n / d : -((-n + d - 1) / d);
}

struct StaffVoice {
  int voice = 0;
  std::string name;
  CMusicKey key;
  std::vector<CMusicChord> chords;
  std::vector<CFraction> pos;    // start of each chord
  std::vector<double> tempo;     // a tempo change placed on the chord, else < 0
  std::vector<int> symbol;       // chord-list entry placed on the chord, else -1
  size_t next = 0;               // the writing position
  bool finished = false;
};

// The staff shows a voice moved by its transposition within ten octaves
// (heads of steps 25..94), and heads of a chord that land on one step merge.
// MusicXML writes each head in the octave of its tone moved: so each head is
// moved alone and then put there.
void transposeInOwnOctaves(const CMusicKey& key, int semitones, CMusicKey& target,
                           std::vector<CMusicChord>& chords) {
  transposeMusicChords(key, semitones, target, nullptr);
  std::vector<CMusicChord> alone(1);
  CMusicKey same;
  for (CMusicChord& chord : chords) {
    for (CMusicPitch& head : chord.heads) {
      const int written = (head.note ? head.note->midiPitch : head.getMidiPitch()) + semitones;
      alone[0].heads.assign(1, head);
      transposeMusicChords(key, semitones, same, &alone);
      head = alone[0].heads[0];
      // The moved head sounds whole octaves away from the tone moved.
      head.step = static_cast<int16_t>(head.step + (written - head.getMidiPitch()) / 12 * 7);
    }
    chord.removeDuplicateHeads();
  }
}

// The octave of a head's step in MusicXML's counting: middle C (step 60)
// opens octave 4.
int musicXmlOctave(const CMusicPitch& head) { return ::floorDiv(head.step - 32, 7); }

size_t countItems(const tinyxml2::XMLNode* node) {
  size_t n = 0;
  if (const XMLElement* e = node->ToElement()) {
    ++n;
    for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next()) ++n;
  }
  for (const tinyxml2::XMLNode* c = node->FirstChild(); c; c = c->NextSibling()) n += countItems(c);
  return n;
}

}  // namespace

std::string musicXmlLimitError(const CQntXmlScoreSize& size) {
  using L = MusicXmlLimits;
  const auto beyondOctaves = [](const std::string& voice, int octave) {
    return fmt::format("die Stimme '{}' hat notierte Noten in der Oktave {}, MusicXML schreibt nur die Oktaven {} "
                       "bis {} (C4 ist das mittlere C)",
                       voice, octave, L::lowestOctave, L::highestOctave);
  };
  std::string why;
  if (size.symbols > L::symbols)
    why = fmt::format("es enthält mehr als {} Akkordsymbole", L::symbols);
  else if (size.notes > L::notes)
    why = fmt::format("es enthält mehr als {} Noten und Pausen", L::notes);
  else if (size.systems > L::systems)
    why = fmt::format("es enthält mehr als {} Systeme", L::systems);
  else if (size.longestName > L::nameChars)
    why = fmt::format("der Name einer Stimme ist mit ihrer Transposition länger als {} Zeichen", L::nameChars);
  else if (size.lowestOctave < L::lowestOctave)
    why = beyondOctaves(size.lowestVoice, size.lowestOctave);
  else if (size.highestOctave > L::highestOctave)
    why = beyondOctaves(size.highestVoice, size.highestOctave);
  else if (size.items > L::items)
    why = fmt::format("es besteht aus mehr als {} Elementen und Attributen", L::items);
  else if (size.bytes > L::bytes)
    why = fmt::format("es ist größer als {} MB", L::bytes >> 20);
  if (why.empty()) return why;
  return fmt::format("Fehler: Das Notenblatt ist zu groß für den MusicXML-Export: {}.", why);
}

std::string buildQntXmlScore(const CSpektrumDok& doc, const CNoteExportDlgConf& conf,
                             const std::vector<int>& voices, bool* hasNotes, CQntXmlScoreSize* size) {
  CQntXmlScoreSize counted;
  if (hasNotes) *hasNotes = false;
  const std::vector<CBeatEntry>& beats = doc.m_beatList.beats;
  const CTimeSignature& ts = doc.m_notationConfig.timeSignature;
  const int num = std::max(1, ts.numerator), den = std::max(1, ts.denominator);
  const CFraction barLen(num, den), beatLen(1, den);
  const double period = doc.m_pSpectrum[0] ? doc.m_pSpectrum[0]->getSamplePeriod() : 0.01;
  const int averageTempo = calcAverageTempo(doc);
  const int tempo = conf.m_nTempo > 0 ? std::clamp(conf.m_nTempo, 10, 720) : averageTempo;

  // The content runs between the first and the last bar line of the beats.
  int fb = -1, lb = -1;
  for (int b = 0; b < static_cast<int>(beats.size()); ++b)
    if (beats[static_cast<size_t>(b)].beat == 0) {
      if (fb < 0) fb = b;
      lb = b;
    }

  // Staves, names and contents.
  std::vector<StaffVoice> staves;
  for (int v : voices) {
    if (v < 0 || v >= static_cast<int>(doc.m_voices.size())) continue;
    const CSpektrumVoice& voice = doc.m_voices[static_cast<size_t>(v)];
    StaffVoice sv;
    sv.voice = v;
    sv.name = voice.getNameWithTransposition();
    sv.key = doc.m_notationConfig.key;
    if (fb >= 0 && lb > fb && doc.toneTable()) {
      buildVoiceContent(doc.m_beatList, fb, lb, &doc.m_chordList, doc.toneTable(), period,
                        v, doc.m_notationConfig, voice.notation, sv.chords);
      if (conf.m_nFormat == 1)
        transposeInOwnOctaves(doc.m_notationConfig.key, voice.notation.transposition, sv.key, sv.chords);
      else
        transposeMusicChords(doc.m_notationConfig.key, voice.notation.transposition, sv.key,
                             &sv.chords);
    } else {
      transposeMusicChords(doc.m_notationConfig.key, voice.notation.transposition, sv.key, nullptr);
    }
    CFraction p(0, 1);
    for (const CMusicChord& c : sv.chords) {
      sv.pos.push_back(p);
      p += c.getDuration();
    }
    sv.tempo.assign(sv.chords.size(), -1.0);
    sv.symbol.assign(sv.chords.size(), -1);
    staves.push_back(std::move(sv));
  }

  // Bars with notes.
  int firstBar = 0, lastBar = -1;
  bool anyNote = false;
  for (const StaffVoice& sv : staves) {
    for (size_t i = 0; i < sv.chords.size(); ++i)
      if (!sv.chords[i].heads.empty()) {
        const int bar = fractionFloorDiv(sv.pos[i], barLen);
        firstBar = anyNote ? std::min(firstBar, bar) : bar;
        anyNote = true;
        break;
      }
    for (size_t i = sv.chords.size(); i-- > 0;)
      if (!sv.chords[i].heads.empty()) {
        lastBar = std::max(lastBar, fractionFloorDiv(sv.pos[i], barLen));
        break;
      }
  }
  if (!anyNote) firstBar = 0;
  if (hasNotes) *hasNotes = anyNote;
  const int bars = lastBar - firstBar + 1;
  const int perSystem = std::clamp(conf.m_nBarsPerSystem, 1, 100);
  const int systems =
      conf.m_nSystemBreak == 1 ? std::max(1, (bars + perSystem - 1) / perSystem) : 1;

  // Tempo per system; with dynamic tempo also the changes on the chords.
  std::vector<double> systemTempo(static_cast<size_t>(systems), tempo);
  if (conf.m_nTempoMode == 1 && bars >= 1 && fb >= 0 && lb > fb) {
    std::fill(systemTempo.begin(), systemTempo.end(), averageTempo);
    const int from = std::min(lb, fb + firstBar * num);
    const int to = std::min(lb, fb + (lastBar + 1) * num);
    std::vector<int> points;
    for (int b = from; b <= to; ++b) {
      const CBeatEntry& e = beats[static_cast<size_t>(b)];
      if (b == from || b == to || e.fixed || (doc.m_barLineAutoConf.adaptToSound == 1 && e.beat == 0))
        points.push_back(b);
    }
    std::vector<size_t> walk(staves.size(), 0);
    for (size_t p = 0; p + 1 < points.size(); ++p) {
      const int a = points[p], b = points[p + 1];
      const int samples = std::max(1, beats[static_cast<size_t>(b)].sample - beats[static_cast<size_t>(a)].sample);
      const double t = std::clamp((b - a) * beatLen.toDouble() * 4.0 * 60.0 / (samples * period), 10.0, 720.0);
      const CFraction start = CFraction(a - fb, 1) * beatLen;
      int best = -1;
      for (size_t s = 0; s < staves.size(); ++s) {
        StaffVoice& sv = staves[s];
        if (sv.chords.empty()) continue;
        while (walk[s] + 1 < sv.chords.size() && sv.pos[walk[s]] < start) ++walk[s];
        if (sv.pos[walk[s]] < start) continue;
        if (best < 0 || sv.pos[walk[s]] < staves[static_cast<size_t>(best)].pos[walk[static_cast<size_t>(best)]])
          best = static_cast<int>(s);
      }
      if (best >= 0) staves[static_cast<size_t>(best)].tempo[walk[static_cast<size_t>(best)]] = t;
      const CFraction fromWritten = start - CFraction(firstBar, 1) * barLen;
      for (int s = 0; s < systems; ++s)
        if (fromWritten <= CFraction(s * perSystem, 1) * barLen) systemTempo[static_cast<size_t>(s)] = t;
    }
  }

  // The chord anchor and its symbols.
  int anchorStaff = -1;
  CChordSymbolExportDlgConf symbols = conf.m_chordSymbols;
  if (!doc.m_chordList.entries.empty() && conf.m_bChordSymbols && !staves.empty()) {
    std::vector<int32_t> ids;
    for (const StaffVoice& sv : staves) ids.push_back(sv.voice);
    symbols.validateId(ids);
    for (size_t s = 0; s < staves.size(); ++s)
      if (staves[s].voice == symbols.m_nAnchorVoiceId) anchorStaff = static_cast<int>(s);
  }
  const bool english = doc.m_noteViewConf.chordNaming == 1;
  const bool simple = doc.m_noteViewConf.chordSpelling == 1;
  const bool withBass = doc.m_noteViewConf.showBassTone != 0;
  const int keyFifths = doc.m_notationConfig.key.fifths;
  if (anchorStaff >= 0) {
    StaffVoice& sv = staves[static_cast<size_t>(anchorStaff)];
    const double lo = (CFraction(firstBar, 1) * barLen).toDouble() - 1e-9;
    const double hi = (CFraction(lastBar + 1, 1) * barLen).toDouble() + 1e-9;
    size_t i = 0;
    std::string prevText;
    double prevEnd = -1.0;
    bool havePrev = false;
    for (size_t e = 0; e < doc.m_chordList.entries.size(); ++e) {
      const CChordListEntry& entry = doc.m_chordList.entries[e];
      if (entry.start < lo || entry.end > hi) continue;
      const std::string text = entry.symbol.getText(english, simple ? 0 : keyFifths, withBass);
      while (i < sv.chords.size() && sv.pos[i].toDouble() < entry.start - 1e-9) ++i;
      if (i < sv.chords.size() && sv.pos[i].toDouble() < entry.end - 1e-9) {
        const bool repeated = symbols.m_bSkipRepeated && havePrev && text == prevText &&
                              std::abs(entry.start - prevEnd) < 1e-9;
        if (!repeated) sv.symbol[i] = static_cast<int>(e);
      }
      prevText = text;
      prevEnd = entry.end;
      havePrev = true;
    }
  }

  // What the score will hold, known before it is built: a score beyond the
  // MusicXML export's limits is not built at all.
  if (size) {
    const CFraction first = CFraction(firstBar, 1) * barLen, end = CFraction(lastBar + 1, 1) * barLen;
    for (const StaffVoice& sv : staves) {
      for (size_t i = 0; i < sv.chords.size(); ++i) {
        if (sv.pos[i] < first || !(sv.pos[i] < end)) continue;
        counted.notes += std::max<size_t>(sv.chords[i].heads.size(), 1);
        if (sv.symbol[i] >= 0) ++counted.symbols;
        for (const CMusicPitch& head : sv.chords[i].heads) {
          const int octave = musicXmlOctave(head);
          if (octave < counted.lowestOctave) {
            counted.lowestOctave = octave;
            counted.lowestVoice = sv.name;
          }
          if (octave > counted.highestOctave) {
            counted.highestOctave = octave;
            counted.highestVoice = sv.name;
          }
        }
      }
      counted.longestName = std::max(counted.longestName, xmlTextLength(sv.name));
    }
    counted.systems = static_cast<size_t>(systems);
    *size = counted;
    if (!musicXmlLimitError(counted).empty()) return {};
  }

  // Bracket flags: through to the next exported staff only when no named
  // voice in between breaks the chain.
  std::vector<bool> through(staves.size(), false);
  for (size_t s = 0; s + 1 < staves.size(); ++s) {
    const int v = staves[s].voice, w = staves[s + 1].voice;
    bool ok = doc.m_voices[static_cast<size_t>(v)].notation.barLinesThrough != 0;
    for (int u = v + 1; ok && u < w; ++u) {
      const CSpektrumVoice& between = doc.m_voices[static_cast<size_t>(u)];
      if (!between.name.empty() && !between.notation.barLinesThrough) ok = false;
    }
    through[s] = ok;
  }

  XMLDocument x;
  XMLElement* score = x.NewElement("score");
  x.InsertEndChild(score);
  score->SetAttribute("xmlns", kQntXmlNamespace);
  XMLElement* layout = score->InsertNewChildElement("layout");
  XMLElement* pages = layout->InsertNewChildElement("pages");
  for (const char* side : {"left", "top", "right", "bottom"}) pages->SetAttribute(side, "20");
  XMLElement* dist = layout->InsertNewChildElement("distances");
  XMLElement* lines = dist->InsertNewChildElement("staffLines");
  lines->SetAttribute("small", "1.2");
  lines->SetAttribute("normal", "1.8");
  lines->SetAttribute("pageObj", "1.8");
  XMLElement* sys = dist->InsertNewChildElement("systems");
  sys->SetAttribute("top", "4");
  sys->SetAttribute("between", "3");
  XMLElement* names = layout->InsertNewChildElement("instrumentNames");
  XMLElement* font = names->InsertNewChildElement("font");
  font->SetAttribute("face", "Times New Roman");
  font->SetAttribute("height", "12");
  XMLElement* stavesLayout = layout->InsertNewChildElement("staves");
  for (size_t s = 0; s < staves.size(); ++s) {
    const StaffVoice& sv = staves[s];
    const CSpektrumVoice& voice = doc.m_voices[static_cast<size_t>(sv.voice)];
    XMLElement* sl = stavesLayout->InsertNewChildElement("staffLayout");
    sl->SetAttribute("description", sv.name.c_str());
    XMLElement* notation = sl->InsertNewChildElement("notation");
    notation->SetAttribute("defaultClef", voice.notation.clef.toQntXML().c_str());
    XMLElement* barlines = notation->InsertNewChildElement("barlines");
    barlines->SetAttribute("mode", through[s] ? "full" : "internal");
    barlines->SetAttribute("from", "3");
    barlines->SetAttribute("to", "7");
    XMLElement* d = sl->InsertNewChildElement("distances");
    d->SetAttribute("top", static_cast<int>(s) == anchorStaff ? 4 + symbols.m_nExtraDist : 4);
    d->SetAttribute("bottom", "4");
    XMLElement* instrument = sl->InsertNewChildElement("instrument");
    instrument->SetAttribute("name", sv.name.c_str());
    instrument->SetAttribute("abbrev", "");
    XMLElement* sound = sl->InsertNewChildElement("sound");
    sound->SetAttribute("instr", voice.midiProgram);
    sound->SetAttribute("volume", voice.midiVolume);
    if (voice.pan != 64) sound->SetAttribute("panorama", voice.pan - 64);
    const int transpose = voice.midiPitchShift - voice.notation.transposition;
    if (transpose != 0) sound->SetAttribute("transpose", transpose);
    sound->SetAttribute("preferredChannel", voice.midiChannel + 1);
    if (voice.pan != 64)
      sound->InsertNewComment(
          "panorama is not defined in QntXML 1.0, but understood by some applications, however.");
  }

  const std::string timeText = fmt::format("{}/{}", ts.numerator, ts.denominator);
  const CFraction musicEnd = CFraction(lastBar + 1, 1) * barLen;
  for (StaffVoice& sv : staves) {
    const CFraction first = CFraction(firstBar, 1) * barLen;
    while (sv.next < sv.chords.size() && sv.pos[sv.next] < first) ++sv.next;
  }
  XMLElement* systemsEl = score->InsertNewChildElement("systems");
  for (int s = 0; s < systems; ++s) {
    XMLElement* system = systemsEl->InsertNewChildElement("system");
    if (conf.m_nTempoMode == 1)
      system->SetAttribute("tempo", fixed3(systemTempo[static_cast<size_t>(s)]).c_str());
    else
      system->SetAttribute("tempo", roundToInt(systemTempo[static_cast<size_t>(s)]));
    if (conf.m_bMarginAdjust && s + 1 < systems) system->SetAttribute("justified", "true");
    system->SetAttribute("instrNotation", s == 0 ? "long" : "short");
    XMLElement* st = system->InsertNewChildElement("staves");
    const CFraction systemEnd = CFraction(firstBar + (s + 1) * perSystem, 1) * barLen;
    for (size_t k = 0; k < staves.size(); ++k) {
      StaffVoice& sv = staves[k];
      const CSpektrumVoice& voice = doc.m_voices[static_cast<size_t>(sv.voice)];
      XMLElement* staff = st->InsertNewChildElement("staff");
      staff->SetAttribute("layout", sv.name.c_str());
      staff->SetAttribute("defaultTime", timeText.c_str());
      XMLElement* v = staff->InsertNewChildElement("voices")->InsertNewChildElement("voice");
      XMLElement* lyrics = v->InsertNewChildElement("lyricsSettings");
      lyrics->SetAttribute("firstLine", "5");
      lyrics->SetAttribute("lineDist", "1.5");
      XMLElement* lf = lyrics->InsertNewChildElement("font");
      lf->SetAttribute("face", "Times New Roman");
      lf->SetAttribute("height", "12");
      XMLElement* objects = v->InsertNewChildElement("noteObjects");
      objects->InsertNewChildElement("clefSign")->SetAttribute("clef", voice.notation.clef.toQntXML().c_str());
      if (sv.key.fifths != 0) objects->InsertEndChild(sv.key.toQntXML(x));
      if (s == 0) objects->InsertNewChildElement("timeSign")->SetAttribute("time", timeText.c_str());
      if (sv.finished) continue;
      int bracketLeft = 0;
      for (;;) {
        if (sv.next >= sv.chords.size() || !(sv.pos[sv.next] < musicEnd)) {
          // The end of the music, or a content that ends early.
          objects->InsertNewChildElement("barline")->SetAttribute("type", "end");
          sv.finished = true;
          break;
        }
        if (conf.m_nSystemBreak == 1 && !(sv.pos[sv.next] < systemEnd)) break;
        const size_t i = sv.next++;
        const CMusicChord& chord = sv.chords[i];
        XMLElement* c = chord.toQntXML(x);
        objects->InsertEndChild(c);
        if (sv.tempo[i] >= 0.0) c->SetAttribute("tempo", fixed3(sv.tempo[i]).c_str());
        XMLElement* drawObjects = nullptr;
        if ((chord.flags & CMusicChord::triplet) && bracketLeft == 0) {
          const CFraction q = sv.pos[i] / chord.getDuration();
          if (q.numerator() % 3 == 0) {
            std::vector<CMusicChord> group;
            for (size_t j = i; j < i + 3 && j < sv.chords.size(); ++j) group.push_back(sv.chords[j]);
            bool below = false;
            double textPos = 0, linePos = 0;
            unsigned char character = 0;
            CMusicChord::getDrawInfoTripletBracket(voice.notation.clef, group, below, textPos,
                                                   linePos, character);
            drawObjects = c->InsertNewChildElement("drawObjects");
            XMLElement* obj = drawObjects->InsertNewChildElement("drawObj");
            XMLElement* bracket = obj->InsertNewChildElement("bracket");
            const std::string y = fixed3(-0.5 * linePos);
            bracket->SetAttribute("x1", "0");
            bracket->SetAttribute("y1", y.c_str());
            bracket->SetAttribute("x2", "1");
            bracket->SetAttribute("y2", y.c_str());
            bracket->SetAttribute("orientation", below ? "down" : "up");
            bracket->SetAttribute("number", "3");
            obj->InsertNewChildElement("basic")->SetAttribute("noteRange", "2");
            bracketLeft = 3;
          }
        }
        if (bracketLeft > 0) --bracketLeft;
        if (sv.symbol[i] >= 0) {
          const CChordSymbol& sym = doc.m_chordList.entries[static_cast<size_t>(sv.symbol[i])].symbol;
          if (!drawObjects) drawObjects = c->InsertNewChildElement("drawObjects");
          XMLElement* obj = drawObjects->InsertNewChildElement("drawObj");
          const double size = symbols.m_nFontSize / 10.0;
          const int face = symbols.m_bSansSerif ? 1 : 0;
          XMLElement* drawn = nullptr;
          if (symbols.m_bTransposable)
            drawn = simple ? sym.createDrawObjSimple(x, english, withBass, symbols.m_dVertPos, size,
                                                     face, symbols.m_nSuffixSize)
                           : sym.createDrawObjInKey(x, english, keyFifths, withBass,
                                                    symbols.m_dVertPos, size, face,
                                                    symbols.m_nSuffixSize);
          else
            drawn = sym.toQntXML(x, english, simple ? 0 : keyFifths, withBass, symbols.m_dVertPos,
                                 size, face, symbols.m_nSuffixSize);
          obj->InsertEndChild(drawn);
        }
      }
    }
  }
  std::string printed = printXmlLatin1(x);
  if (size) {
    counted.bytes = printed.size();
    counted.items = countItems(&x);
    *size = counted;
  }
  return printed;
}

namespace {

bool scoreIsXmlChar(char32_t c) {
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
  return c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The code point of the UTF-8 sequence at i, i moved past it; false for
// bytes that are no UTF-8 (overlong, a surrogate, beyond U+10FFFF, cut).
bool nextUtf8(const std::string& s, size_t& i, char32_t& cp) {
  const auto lead = static_cast<unsigned char>(s[i]);
  size_t more = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    cp = lead;
    ++i;
    return true;
  }
  if ((lead & 0xE0) == 0xC0) {
    more = 1, least = 0x80, cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    more = 2, least = 0x800, cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    more = 3, least = 0x10000, cp = lead & 0x07;
  } else {
    return false;
  }
  if (s.size() - i <= more) return false;
  for (size_t k = 1; k <= more; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  i += more + 1;
  return true;
}

// The reference "&...;" at i: a predefined entity or a character XML
// allows. Past the reference in end.
bool isGoodReference(const std::string& s, size_t i, size_t& end) {
  end = s.find(';', i);
  if (end == std::string::npos || end - i > 12) return false;
  const std::string name = s.substr(i + 1, end - i - 1);
  ++end;
  if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") return true;
  if (name.size() < 2 || name[0] != '#') return false;
  const bool hex = name[1] == 'x';
  const std::string digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return false;
  char32_t cp = 0;
  for (char c : digits) {
    const int d = c >= '0' && c <= '9' ? c - '0'
                  : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    cp = cp * (hex ? 16 : 10) + char32_t(d);
    if (cp > 0x10FFFF) return false;
  }
  return scoreIsXmlChar(cp);
}

// The root element's name as expat reports it: with namespace processing,
// a name in a namespace carries the namespace before it.
struct RootName {
  int depth = 0;
  std::string name;
};

void XMLCALL rootStart(void* data, const XML_Char* name, const XML_Char**) {
  auto* root = static_cast<RootName*>(data);
  if (root->depth++ == 0) root->name = name;
}

void XMLCALL rootEnd(void* data, const XML_Char*) { --static_cast<RootName*>(data)->depth; }

// Whether expat, a reader that checks all of XML's well-formedness with its
// namespaces, takes text; the line of its complaint in line.
bool wellFormed(const std::string& text, RootName& root, size_t& line) {
  const XML_Parser parser = XML_ParserCreateNS("UTF-8", '|');
  if (!parser) throw std::bad_alloc();
  XML_SetUserData(parser, &root);
  XML_SetElementHandler(parser, rootStart, rootEnd);
  bool ok = true;
  // XML_Parse takes an int length.
  constexpr size_t piece = size_t(1) << 20;
  for (size_t at = 0; ok && at <= text.size(); at += piece) {
    const size_t n = std::min(piece, text.size() - at);
    const bool last = at + n == text.size();
    ok = XML_Parse(parser, text.data() + at, int(n), last) == XML_STATUS_OK;
    if (!ok && XML_GetErrorCode(parser) == XML_ERROR_NO_MEMORY) {
      XML_ParserFree(parser);
      throw std::bad_alloc();
    }
    if (last) break;
  }
  if (!ok) line = XML_GetCurrentLineNumber(parser);
  XML_ParserFree(parser);
  return ok;
}

}  // namespace

// expat refuses every character XML forbids, but not in the words a user
// reads, and takes the references of entities a document type declares,
// which the converter never writes: those are checked first.
std::string musicXmlScoreProblem(const std::string& text) {
  size_t line = 1;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\n') ++line;
    char32_t cp = 0;
    if (!nextUtf8(text, i, cp)) return fmt::format("Zeile {} ist kein UTF-8-Text", line);
    if (!scoreIsXmlChar(cp))
      return fmt::format("Zeile {} enthält das in XML verbotene Zeichen U+{:04X}", line, unsigned(cp));
  }
  // References stand outside comments, CDATA sections, instructions and
  // declarations.
  line = 1;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    size_t end = i + 1;
    if (c == '<') {
      const char* close = text.compare(i, 4, "<!--") == 0        ? "-->"
                          : text.compare(i, 9, "<![CDATA[") == 0 ? "]]>"
                          : text.compare(i, 2, "<?") == 0        ? "?>"
                          : text.compare(i, 2, "<!") == 0        ? ">"
                                                                 : nullptr;
      if (close) {
        end = text.find(close, i + 2);
        end = end == std::string::npos ? text.size() : end + std::strlen(close);
      }
    } else if (c == '&' && !isGoodReference(text, i, end)) {
      return fmt::format("Zeile {} enthält einen ungültigen Verweis", line);
    }
    line += size_t(std::count(text.begin() + long(i), text.begin() + long(end), '\n'));
    i = end;
  }
  RootName root;
  if (!wellFormed(text, root, line)) return fmt::format("Zeile {} ist kein gültiges XML", line);
  // MusicXML's root is in no namespace.
  if (root.name != "score-partwise") return "sie enthält keine MusicXML-Partitur";
  return {};
}

namespace {

// A new file of our own: never through a link, never over another file.
// Empty when written, else why not, for the user.
std::string writeNewFile(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return writeErrorText(errno);
  CDiskFile file;
  if (!file.attach(fd, path)) return writeErrorText(errno);
  try {
    file.write(bytes.data(), bytes.size());
    file.close();
  } catch (const CArchiveException& ex) {
    file.abandon();
    return ex.what();
  }
  return {};
}

// The converter's files: its input, its output and the output while it is
// written.
constexpr const char* kWorkSuffixes[] = {".qntx", ".xml", ".xml.part"};

// The user's file name without its extension. The converter's files carry
// it, since the script titles the work after its output's name.
std::string workStem(const std::string& path) {
  std::string stem = std::filesystem::path(path).stem().string();
  if (stem.empty() || stem == "." || stem == "..") stem = "score";
  // Room for the longest suffix in a file name of 255 bytes.
  if (stem.size() > 240) {
    size_t cut = 240;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  return stem;
}

// Removes the converter's files (named after stem) from the work folder
// open as fd, then the folder; anything else in it stays, and so does the
// folder. Allocates nothing: it runs as the folder's owner goes, also when
// memory has run out.
void clearWorkFolder(int fd, const std::string& path, const std::string& stem) noexcept {
  for (const char* suffix : kWorkSuffixes) {
    char name[256];
    const size_t length = stem.size() + std::strlen(suffix);
    if (length >= sizeof name) continue;
    std::memcpy(name, stem.data(), stem.size());
    std::memcpy(name + stem.size(), suffix, std::strlen(suffix) + 1);
    struct stat st;
    if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) ::unlinkat(fd, name, 0);
  }
  ::rmdir(path.c_str());
}

// Removes in parent the work folders "<prefix>XXXXXX" that no running
// export holds: what killed exports left.
void removeStaleWorkFolders(const std::string& parent, const std::string& prefix,
                            const std::string& stem) {
  // Memory running out ends the walk: what is left waits for the next export.
  try {
    forEachNameIn(parent, [&](int, const char* entry) {
      const std::string_view name = entry;
      if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return;
      const std::string path = parent + "/" + entry;
      struct stat st;
      if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
          (st.st_mode & 077) != 0)
        return;
      const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) return;
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) clearWorkFolder(fd, path, stem);
      ::close(fd);
    });
  } catch (const std::bad_alloc&) {
  }
}

// The folder "<prefix>XXXXXX" in which the converter works: created
// exclusively and private, and locked while the export runs, so that the
// next export removes what a killed one left and no file of the user's is
// ever touched.
class CWorkFolder {
 public:
  CWorkFolder(const std::string& parent, const std::string& prefix, std::string stem)
      : m_parent(parent), m_prefix(prefix), m_stem(std::move(stem)) {}
  ~CWorkFolder() {
    if (m_fd >= 0) {
      clearWorkFolder(m_fd, m_path, m_stem);
      ::close(m_fd);
    } else if (m_made) {
      ::rmdir(m_path.c_str());
    }
  }
  CWorkFolder(const CWorkFolder&) = delete;
  CWorkFolder& operator=(const CWorkFolder&) = delete;

  // False with errno set where the system gave a reason.
  bool create() {
    for (int attempt = 0; attempt < 16; ++attempt) {
      // mkdtemp fills in the name in place: the folder is known (and
      // removed by the destructor) from the moment it exists, and the
      // descriptor from the moment it is open.
      m_path = m_parent + "/" + m_prefix + "XXXXXX";
      if (!::mkdtemp(m_path.data())) return false;
      m_made = true;
      m_fd = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (m_fd < 0 && errno != ENOENT) {
        const int error = errno;
        ::rmdir(m_path.c_str());
        m_made = false;
        errno = error;
        return false;
      }
      // Another export's clean-up may have taken the new folder for a
      // leftover before it was locked: then it is gone, or goes with that
      // clean-up, and a new one is made.
      struct stat st;
      if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(m_fd, &st) == 0 && st.st_nlink > 0)
        return true;
      if (m_fd >= 0) ::close(m_fd);
      m_fd = -1;
      m_made = false;
    }
    return false;
  }
  std::string file(const char* suffix) const { return m_path + "/" + m_stem + suffix; }

 private:
  std::string m_parent, m_prefix, m_stem, m_path;
  bool m_made = false;  // the folder at m_path is ours
  int m_fd = -1;
};

bool readWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

}  // namespace

CScoreExportResult exportScoreFile(const CSpektrumDok& doc, const CNoteExportDlgConf& conf,
                                   const std::vector<int>& voices, const std::string& path) {
  CScoreExportResult result;
  CQntXmlScoreSize size;
  const std::string xml =
      buildQntXmlScore(doc, conf, voices, &result.hasNotes, conf.m_nFormat == 1 ? &size : nullptr);
  if (conf.m_nFormat == 1) {
    result.error = musicXmlLimitError(size);
    if (!result.error.empty()) return result;
  }
  std::string archive, error;
  if (!zipToMemory(xml, "score.xml", &archive, &error)) {
    result.error = error;
    return result;
  }
  const std::string cannotWrite = fmt::format("Fehler: Die Datei '{}' konnte nicht geschrieben werden.", path);
  CSafeSave save(path);
  // The converter works beside the target, or for a target written in place
  // (a device, a pipe) in the temporary folder.
  std::error_code ec;
  const std::filesystem::path parent = save.inPlace()
                                           ? std::filesystem::temp_directory_path(ec)
                                           : std::filesystem::path(save.target()).parent_path();
  const std::string workParent = parent.empty() ? std::string(".") : parent.string();
  // "<name>.tmp-XXXXXX" within the 255 bytes of a file name.
  const std::string workPrefix = fitFileName(std::filesystem::path(path).filename().string(), 255 - 11) + ".tmp-";
  const std::string stem = workStem(path);
  if (!ec) removeStaleWorkFolders(workParent, workPrefix, stem);
  // The converter's files that builds before kept beside the target.
  if (!save.inPlace()) removeSaveCompanionLeftovers(save.target(), {".qntx", ".out.xml", ".out.xml.part"});
  CDiskFile file;
  if (save.open(file) != CSafeSave::ok) {
    result.error = fmt::format("Fehler: Die Datei '{}' konnte nicht geöffnet werden.", path);
    if (const std::string why = save.openFailureText(); !why.empty()) result.error += " " + why;
    return result;
  }
  std::string content;
  if (conf.m_nFormat == 1) {
    // What the user's file became when the converter's files cannot be made.
    const auto failed = [&](const std::string& name, const std::string& why) {
      file.abandon();
      result.error = fmt::format("Fehler beim Schreiben der Datei '{}'.", name);
      for (const std::string& more : {why, keptFileText(save.target())})
        if (!more.empty()) result.error += " " + more;
      return result;
    };
    CWorkFolder work(workParent, workPrefix, stem);
    errno = 0;
    if (ec || !work.create()) return failed(path, ec || errno == 0 ? std::string() : writeErrorText(errno));
    const std::string input = work.file(".qntx"), output = work.file(".xml");
    if (const std::string why = writeNewFile(input, archive); !why.empty()) return failed(input, why);
    const bool converted = convertWithQntToMusic(input, output, error);
    const bool read = converted && readWholeFile(output, content);
    // The converter's message names its own file in the work folder: what
    // became of the user's is said after it.
    const auto kept = [&] {
      std::error_code missing;
      return std::filesystem::exists(save.target(), missing)
                 ? fmt::format(" Die Datei '{}' bleibt unverändert.", path)
                 : fmt::format(" Die Datei '{}' wurde nicht angelegt.", path);
    };
    if (!converted || !read) {
      file.abandon();
      if (converted) {
        result.error = cannotWrite;
      } else {
        while (!error.empty() && std::isspace(static_cast<unsigned char>(error.back()))) error.pop_back();
        result.error = error + kept();
      }
      return result;
    }
    if (const std::string problem = musicXmlScoreProblem(content); !problem.empty()) {
      file.abandon();
      result.error = fmt::format("Fehler: Die Umwandlung in MusicXML hat keine gültige Datei '{}' erzeugt ({}).",
                                 path, problem) + kept();
      return result;
    }
  } else {
    content = std::move(archive);
  }
  try {
    file.write(content.data(), content.size());
    file.close();
  } catch (const CArchiveException& ex) {
    file.abandon();
    result.error = cannotWrite + " " + save.failureText(&ex);
    return result;
  }
  if (!save.commit()) {
    result.error = cannotWrite + " " + save.failureText();
    return result;
  }
  result.written = true;
  return result;
}
