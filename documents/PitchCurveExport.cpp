/*
 * Builds an XML tree in memory with one element per entry of levels below a tuning header, then
 * hands the finished tree to saveXmlLatin1, whose result and error text go straight back to the
 * caller.
 */
#include "documents/PitchCurveExport.h"

#include "documents/XmlLatin1.h"

#include <fmt/format.h>
#include <tinyxml2.h>

bool writePitchCurveFile(const std::string& path, double stdPitch, double samplePeriod,
                         const std::vector<double>& levels, const std::vector<double>& onsetLevels,
                         const std::vector<double>& pitches, std::string& error) {
  tinyxml2::XMLDocument doc;
  tinyxml2::XMLElement* root = doc.NewElement("pitchCurve");
  doc.InsertEndChild(root);
  root->InsertNewChildElement("config")->SetAttribute("tuning", fmt::format("{:.3f}", stdPitch).c_str());
  tinyxml2::XMLElement* samples = root->InsertNewChildElement("samples");
  // levels alone sets the sample count; this lookup fills in for a shorter curve, and entries
  // beyond levels.size() are not written.
  auto at = [](const std::vector<double>& v, size_t i) { return i < v.size() ? v[i] : 0.0; };
  for (size_t i = 0; i < levels.size(); ++i) {
    tinyxml2::XMLElement* s = samples->InsertNewChildElement("sample");
    // With a samplePeriod of 0.01, entry 25 gets the time "0.250".
    s->SetAttribute("time", fmt::format("{:.3f}", static_cast<double>(i) * samplePeriod).c_str());
    s->SetAttribute("absAmpl", fmt::format("{:.6f}", levels[i]).c_str());
    s->SetAttribute("onsetAmpl", fmt::format("{:.6f}", at(onsetLevels, i)).c_str());
    s->SetAttribute("pitch", fmt::format("{:.2f}", at(pitches, i)).c_str());
  }
  return saveXmlLatin1(doc, path, error);
}
