// livekit-ffi is a Node add-on linked with immediate binding: dlopen fails unless every napi_*
// function it imports is defined. Through the C entry points none of them is ever called, so they
// are inert: each answers napi_generic_failure (9). The list is `nm -D --undefined-only` of the
// pinned library; the link exports them (LINKER:--export-dynamic-symbol=napi_*).
namespace {
constexpr int napi_generic_failure = 9;
}

#define TOVREN_INERT_NAPI(name) \
  extern "C" __attribute__((visibility("default"), used)) int name() { return napi_generic_failure; }

TOVREN_INERT_NAPI(napi_add_env_cleanup_hook)
TOVREN_INERT_NAPI(napi_call_function)
TOVREN_INERT_NAPI(napi_call_threadsafe_function)
TOVREN_INERT_NAPI(napi_coerce_to_string)
TOVREN_INERT_NAPI(napi_create_arraybuffer)
TOVREN_INERT_NAPI(napi_create_bigint_words)
TOVREN_INERT_NAPI(napi_create_error)
TOVREN_INERT_NAPI(napi_create_external_arraybuffer)
TOVREN_INERT_NAPI(napi_create_function)
TOVREN_INERT_NAPI(napi_create_object)
TOVREN_INERT_NAPI(napi_create_promise)
TOVREN_INERT_NAPI(napi_create_reference)
TOVREN_INERT_NAPI(napi_create_string_utf8)
TOVREN_INERT_NAPI(napi_create_threadsafe_function)
TOVREN_INERT_NAPI(napi_create_typedarray)
TOVREN_INERT_NAPI(napi_define_class)
TOVREN_INERT_NAPI(napi_delete_reference)
TOVREN_INERT_NAPI(napi_fatal_exception)
TOVREN_INERT_NAPI(napi_get_and_clear_last_exception)
TOVREN_INERT_NAPI(napi_get_cb_info)
TOVREN_INERT_NAPI(napi_get_global)
TOVREN_INERT_NAPI(napi_get_named_property)
TOVREN_INERT_NAPI(napi_get_prototype)
TOVREN_INERT_NAPI(napi_get_reference_value)
TOVREN_INERT_NAPI(napi_get_typedarray_info)
TOVREN_INERT_NAPI(napi_get_undefined)
TOVREN_INERT_NAPI(napi_get_value_bigint_words)
TOVREN_INERT_NAPI(napi_get_value_bool)
TOVREN_INERT_NAPI(napi_get_value_string_utf8)
TOVREN_INERT_NAPI(napi_get_value_uint32)
TOVREN_INERT_NAPI(napi_is_error)
TOVREN_INERT_NAPI(napi_is_exception_pending)
TOVREN_INERT_NAPI(napi_reference_unref)
TOVREN_INERT_NAPI(napi_reject_deferred)
TOVREN_INERT_NAPI(napi_release_threadsafe_function)
TOVREN_INERT_NAPI(napi_remove_env_cleanup_hook)
TOVREN_INERT_NAPI(napi_resolve_deferred)
TOVREN_INERT_NAPI(napi_set_named_property)
TOVREN_INERT_NAPI(napi_strict_equals)
TOVREN_INERT_NAPI(napi_throw)
TOVREN_INERT_NAPI(napi_throw_error)
TOVREN_INERT_NAPI(napi_typeof)
TOVREN_INERT_NAPI(napi_unref_threadsafe_function)
TOVREN_INERT_NAPI(napi_unwrap)
TOVREN_INERT_NAPI(napi_wrap)

#undef TOVREN_INERT_NAPI

namespace lk {
// Called by the loader so that a static link keeps this file (and the definitions above).
void keep_napi_imports() {}
}  // namespace lk
