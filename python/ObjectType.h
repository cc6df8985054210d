#pragma once
// A Python type of the C API whose objects each hold one C++ value in place, for values that
// Python gets by the thousand (a cell object for every cell of each file opened). pybind11 would
// allocate each value apart, register each object in a table of its own and look its type up by
// name on every call, which costs more than the rest of opening a file of small cells; here an
// object is one allocation, and its attributes are C getters and setters that reach the value
// without a lookup. The type is made once, when the module is; its objects are made only from
// C++ (New), never by calling the type. Methods may be added to it as pybind11 functions.

#include <cstddef>
#include <memory>
#include <new>
#include <pybind11/pybind11.h>
#include <string>
#include <structmember.h>
#include <utility>

namespace python {

template <typename T> class TObjectType {
  public:
    // Makes the type named name ("package.module.Name") with doc and the attributes of getset
    // (ended by an entry of nulls), both of which must outlast the type.
    TObjectType(const char* name, const char* doc, PyGetSetDef* getset) {
        static PyMemberDef members[] = {
            {"__weaklistoffset__", T_PYSSIZET, offsetof(TObject, WeakRefs), READONLY, nullptr},
            {nullptr, 0, 0, 0, nullptr}};
        PyType_Slot slots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(&Dealloc)},
                               {Py_tp_new, reinterpret_cast<void*>(&Refuse)},
                               {Py_tp_doc, const_cast<char*>(doc)},
                               {Py_tp_getset, getset},
                               {Py_tp_members, members},
                               {0, nullptr}};
        PyType_Spec spec = {name, static_cast<int>(sizeof(TObject)), 0, Py_TPFLAGS_DEFAULT, slots};
        Type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
        if (!Type) throw pybind11::error_already_set();
    }

    // The type, which its module holds (the type object is never freed before the interpreter).
    pybind11::handle Handle() const { return reinterpret_cast<PyObject*>(Type); }

    // A new object holding value.
    pybind11::object New(T value) const {
        PyObject* object = PyType_GenericAlloc(Type, 0);
        if (!object) throw pybind11::error_already_set();
        std::construct_at(ValueAt(object), std::move(value));
        return pybind11::reinterpret_steal<pybind11::object>(object);
    }

    // The value of object, which must be of this type: what its getters and setters are given.
    static T& ValueOf(PyObject* object) { return *ValueAt(object); }

    // The value of object, or TypeError where it is not of this type: for methods, which may be
    // called on anything.
    T& Of(pybind11::handle object) const {
        if (!PyObject_TypeCheck(object.ptr(), Type))
            throw pybind11::type_error(std::string("expected a ") + Type->tp_name + ", not " +
                                       Py_TYPE(object.ptr())->tp_name);
        return ValueOf(object.ptr());
    }

  private:
    struct TObject {
        PyObject_HEAD PyObject* WeakRefs;
        alignas(T) std::byte Value[sizeof(T)];
    };

    static T* ValueAt(PyObject* object) {
        return std::launder(reinterpret_cast<T*>(reinterpret_cast<TObject*>(object)->Value));
    }

    static void Dealloc(PyObject* object) {
        if (reinterpret_cast<TObject*>(object)->WeakRefs) PyObject_ClearWeakRefs(object);
        std::destroy_at(ValueAt(object));
        PyTypeObject* type = Py_TYPE(object);
        type->tp_free(object);
        Py_DECREF(type);
    }

    static PyObject* Refuse(PyTypeObject* type, PyObject*, PyObject*) {
        PyErr_Format(PyExc_TypeError, "cannot create '%s' instances", type->tp_name);
        return nullptr;
    }

    PyTypeObject* Type = nullptr;
};

} // namespace python
