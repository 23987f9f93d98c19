// The Python module quevra: the wave's records as numbers, from the same plan
// and emission as quevra-run, for scripts that build drawings themselves.
//
// Written on Python's limited C API (the stable ABI, Python 3.9 and later):
// one built file, quevra.abi3.so, loads into every such interpreter of the
// platform, FreeCAD's included, and needs nothing but the headers of
// python3-dev to build. The two functions and their exception are short work
// in plain C calls; a binding library would bring its own version pinning to
// one interpreter, and exceptions and RTTI through every call.

#include <Python.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dialog/control_handlers.h"
#include "exchange/number_text.h"
#include "exchange/output_records.h"
#include "exchange/text_value.h"
#include "run/messages.h"
#include "run/run_execute.h"
#include "wave/emission.h"
#include "wave/wave_types.h"

namespace {

// Owned by the module for the life of the process (single-phase init).
PyObject* waveError = nullptr;
PyTypeObject* arcType = nullptr;
PyTypeObject* lineType = nullptr;

// What temp.txt's digits for a number read back to: the number as the host
// and every reader of the file get it, not the double the geometry computed.
double ReadBack(double value) {
  char text[quevra::kNumberTextMax];
  return quevra::TextValue({text, static_cast<std::size_t>(quevra::NumberText(value, text) - text)});
}
double ReadBackAngle(double degrees) {
  char text[quevra::kNumberTextMax];
  return quevra::TextValue({text, static_cast<std::size_t>(quevra::AngleText(degrees, text) - text)});
}

// A struct sequence (a named tuple) of the values.
PyObject* Numbers(PyTypeObject* type, std::span<const double> values) {
  PyObject* item = PyStructSequence_New(type);
  if (item == nullptr) return nullptr;
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyObject* number = PyFloat_FromDouble(values[i]);
    if (number == nullptr) {
      Py_DECREF(item);
      return nullptr;
    }
    PyStructSequence_SetItem(item, static_cast<Py_ssize_t>(i), number);
  }
  return item;
}

// The records of EmitWave appended to a Python list as Arc and Line items.
// A failed allocation leaves a Python error set and stops the appending.
class ListSink final : public quevra::RecordSink {
public:
  explicit ListSink(PyObject* list) : list_(list) {}
  bool failed() const { return failed_; }

  void AppendRecords(std::span<const quevra::Record> records) override {
    for (const quevra::Record& record : records) {
      if (failed_) return;
      PyObject* item = nullptr;
      if (const auto* a = std::get_if<quevra::ArcRecord>(&record)) {
        const double values[] = {ReadBack(a->centreX), ReadBack(a->centreY), ReadBack(a->radius),
                                 ReadBackAngle(a->startAngle), ReadBackAngle(a->endAngle)};
        item = Numbers(arcType, values);
      } else if (const auto* l = std::get_if<quevra::LineRecord>(&record)) {
        const double values[] = {ReadBack(l->x1), ReadBack(l->y1), ReadBack(l->x2), ReadBack(l->y2)};
        item = Numbers(lineType, values);
      } else {
        continue;  // a wave has no message record
      }
      failed_ = item == nullptr || PyList_Append(list_, item) != 0;
      Py_XDECREF(item);
    }
  }

private:
  PyObject* list_;
  bool failed_ = false;
};

// The argument a message is about, as the dialog's field it focuses names it
// ("points" for the two points, None for a wave no one value explains).
PyObject* FieldName(quevra::Message message, bool uniform) {
  if (message == quevra::Message::PointsTooFar || message == quevra::Message::IdenticalPointsNoDrawing)
    return PyUnicode_FromString("points");
  const std::optional<quevra::Field> field = quevra::FieldOfMessage(message, !uniform);
  if (!field) Py_RETURN_NONE;
  switch (*field) {
    case quevra::Field::Text1: return PyUnicode_FromString("height");
    case quevra::Field::Text2: return PyUnicode_FromString("radius");
    case quevra::Field::Text3: return PyUnicode_FromString("width");
  }
  Py_RETURN_NONE;
}

// Raises WaveError: str() the message (after the segment's number for a path),
// with the attributes message, field and segment (None for a single wave).
PyObject* Refuse(quevra::Message message, bool uniform, std::size_t segment = 0) {
  const std::string_view text = quevra::TextOf(message);
  std::string words(text);
  if (segment != 0) words = "区間 " + std::to_string(segment) + ": " + words;
  PyObject* error = PyObject_CallFunction(waveError, "s#", words.data(), static_cast<Py_ssize_t>(words.size()));
  if (error == nullptr) return nullptr;
  PyObject* messageText = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  PyObject* field = FieldName(message, uniform);
  PyObject* number = segment != 0 ? PyLong_FromSize_t(segment) : Py_NewRef(Py_None);
  if (messageText != nullptr && field != nullptr && number != nullptr &&
      PyObject_SetAttrString(error, "message", messageText) == 0 &&
      PyObject_SetAttrString(error, "field", field) == 0 &&
      PyObject_SetAttrString(error, "segment", number) == 0)
    PyErr_SetObject(waveError, error);
  Py_XDECREF(messageText);
  Py_XDECREF(field);
  Py_XDECREF(number);
  Py_DECREF(error);
  return nullptr;
}

// The records of one planned wave as a new list.
PyObject* Records(const quevra::Wave& wave) {
  PyObject* list = PyList_New(0);
  if (list == nullptr) return nullptr;
  ListSink sink(list);
  quevra::EmitWave(wave, sink);
  if (sink.failed()) {
    Py_DECREF(list);
    return nullptr;
  }
  return list;
}

const char* const kWaveKeywords[] = {"base", "direction", "height", "radius", "width", "uniform", nullptr};
const char* const kPathKeywords[] = {"points", "height", "radius", "width", "uniform", nullptr};

PyObject* Wave(PyObject*, PyObject* args, PyObject* keywords) {
  quevra::HostPoints points;
  quevra::WaveParams params{100.0, 20.0, 30.0, false};
  int uniform = 0;
  if (!PyArg_ParseTupleAndKeywords(args, keywords, "(dd)(dd)|dddp:wave", const_cast<char**>(kWaveKeywords),
                                   &points.base.x, &points.base.y, &points.direction.x, &points.direction.y,
                                   &params.height, &params.radius, &params.width, &uniform))
    return nullptr;
  params.uniform = uniform != 0;
  if (const std::optional<quevra::Message> refusal = quevra::SignRefusal(params))
    return Refuse(*refusal, params.uniform);
  if (quevra::ZeroLength(points))
    return Refuse(quevra::Message::IdenticalPointsNoDrawing, params.uniform);
  const quevra::WavePlan plan = quevra::PlanWave(params, points);
  if (!plan.wave) return Refuse(plan.refusal, params.uniform);
  return Records(*plan.wave);
}

// One point of a path: any sequence of two numbers.
bool ReadPoint(PyObject* item, quevra::Point& point) {
  PyObject* pair = PySequence_Tuple(item);
  if (pair == nullptr) return false;
  const bool read = PyArg_ParseTuple(pair, "dd:path", &point.x, &point.y) != 0;
  Py_DECREF(pair);
  if (!read) {
    PyErr_Clear();
    PyErr_SetString(PyExc_TypeError, "path: every point must be two numbers (x, y)");
  }
  return read;
}

std::string SkippedText(std::size_t segment) {
  return "区間 " + std::to_string(segment) + " は長さが 0 なので作図しません。";
}

PyObject* Path(PyObject*, PyObject* args, PyObject* keywords) {
  PyObject* sequence = nullptr;
  quevra::WaveParams params{100.0, 20.0, 30.0, false};
  int uniform = 0;
  if (!PyArg_ParseTupleAndKeywords(args, keywords, "O|dddp:path", const_cast<char**>(kPathKeywords), &sequence,
                                   &params.height, &params.radius, &params.width, &uniform))
    return nullptr;
  params.uniform = uniform != 0;
  PyObject* tuple = PySequence_Tuple(sequence);
  if (tuple == nullptr) return nullptr;
  std::vector<quevra::Point> points(static_cast<std::size_t>(PyTuple_Size(tuple)));
  bool read = true;
  for (std::size_t i = 0; i < points.size() && read; ++i)
    read = ReadPoint(PyTuple_GetItem(tuple, static_cast<Py_ssize_t>(i)), points[i]);
  Py_DECREF(tuple);
  if (!read) return nullptr;
  if (points.size() < 2) {
    PyErr_SetString(PyExc_ValueError, "path: a path needs at least two points");
    return nullptr;
  }

  if (const std::optional<quevra::Message> refusal = quevra::SignRefusal(params))
    return Refuse(*refusal, params.uniform);
  if (const quevra::PathPlan plan = quevra::PlanPath(params, points); plan.segment != 0)
    return Refuse(plan.refusal, params.uniform, plan.segment);
  PyObject* waves = PyList_New(0);
  if (waves == nullptr) return nullptr;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const quevra::HostPoints segment{points[i - 1], points[i]};
    const bool skipped = quevra::ZeroLength(segment);
    PyObject* records = skipped ? PyList_New(0) : Records(*quevra::PlanWave(params, segment).wave);
    // quevra-run's line for a skipped segment, as a warning.
    const bool failed = records == nullptr || PyList_Append(waves, records) != 0 ||
                        (skipped && PyErr_WarnEx(PyExc_UserWarning, SkippedText(i).c_str(), 1) != 0);
    Py_XDECREF(records);
    if (failed) {
      Py_DECREF(waves);
      return nullptr;
    }
  }
  return waves;
}

PyMethodDef kMethods[] = {
    {"wave", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Wave)), METH_VARARGS | METH_KEYWORDS,
     "wave(base, direction, height=100, radius=20, width=30, uniform=False)\n--\n\n"
     "The wave from the base point towards the direction point: a list of its records in order,\n"
     "each an Arc (cx, cy, r, start, end) or a Line (x1, y1, x2, y2), with the numbers temp.txt's\n"
     "digits read back to. A refused wave, and identical points, raise WaveError."},
    {"path", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Path)), METH_VARARGS | METH_KEYWORDS,
     "path(points, height=100, radius=20, width=30, uniform=False)\n--\n\n"
     "One wave per straight segment between consecutive points: a list with one list of records\n"
     "per segment, each the records wave() gives for the segment's two points; empty, with a\n"
     "UserWarning, for a segment of zero length. A refused segment raises WaveError for the\n"
     "whole path, with its number (from 1) as the error's segment."},
    {nullptr, nullptr, 0, nullptr},
};

PyStructSequence_Field kArcFields[] = {{"cx", "centre x (mm)"},
                                       {"cy", "centre y (mm)"},
                                       {"r", "radius (mm)"},
                                       {"start", "start angle (degrees, counterclockwise)"},
                                       {"end", "end angle (degrees)"},
                                       {nullptr, nullptr}};
PyStructSequence_Field kLineFields[] = {
    {"x1", "start x (mm)"}, {"y1", "start y (mm)"}, {"x2", "end x (mm)"}, {"y2", "end y (mm)"}, {nullptr, nullptr}};
PyStructSequence_Desc kArcDesc = {"quevra.Arc", "An arc record: counterclockwise from start to end.", kArcFields,
                                  5};
PyStructSequence_Desc kLineDesc = {"quevra.Line", "A line record.", kLineFields, 4};

PyModuleDef kModule = {PyModuleDef_HEAD_INIT, "quevra",
                       "The wave line's records, from the same core as quevra-run.", -1, kMethods,
                       nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyMODINIT_FUNC PyInit_quevra() {
  PyObject* module = PyModule_Create(&kModule);
  if (module == nullptr) return nullptr;
  arcType = PyStructSequence_NewType(&kArcDesc);
  lineType = PyStructSequence_NewType(&kLineDesc);
  waveError = PyErr_NewExceptionWithDoc(
      "quevra.WaveError",
      "A wave the run refuses: str() is the message; message, field ('height', 'radius', 'width',\n"
      "'points' or None) and segment (the path's segment from 1, or None) say what it is about.",
      PyExc_ValueError, nullptr);
  if (arcType == nullptr || lineType == nullptr || waveError == nullptr ||
      PyModule_AddObjectRef(module, "Arc", reinterpret_cast<PyObject*>(arcType)) != 0 ||
      PyModule_AddObjectRef(module, "Line", reinterpret_cast<PyObject*>(lineType)) != 0 ||
      PyModule_AddObjectRef(module, "WaveError", waveError) != 0) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}
