/* Zanth public headers: compiler glue shared by every other public header.
 *
 * Plain C11, also valid C++. Holds the compile-time assertion used to pin record layouts,
 * the printf-format annotation of the variadic table entries and the export macro of
 * program libraries. Depends only on the C standard headers below.
 */
#ifndef ZN_BASE_H
#define ZN_BASE_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

/* The headers' declarations have C linkage, so table entries use the C calling convention
 * from either language. */
#ifdef __cplusplus
#define ZN_EXTERN_C_BEGIN extern "C" {
#define ZN_EXTERN_C_END }
#else
#define ZN_EXTERN_C_BEGIN
#define ZN_EXTERN_C_END
#endif

/* ZN_STATIC_ASSERT(condition, message): a file-scope layout check in C and C++. */
#ifdef __cplusplus
#define ZN_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define ZN_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

/* Lets the compiler check the arguments of a variadic entry against its format text.
 * format_index and first_arg are 1-based positions in the parameter list. */
#if defined(__GNUC__) || defined(__clang__)
#define ZN_PRINTF_FORMAT(format_index, first_arg) __attribute__((format(printf, format_index, first_arg)))
#else
#define ZN_PRINTF_FORMAT(format_index, first_arg)
#endif

/* Marks the exports of a program library (ZN_GetProgramInterface, ZN_GetInterface): C names,
 * visible from the shared object even when it is built with hidden visibility. */
#if defined(__GNUC__) || defined(__clang__)
#define ZN_VISIBLE __attribute__((visibility("default")))
#else
#define ZN_VISIBLE
#endif
#ifdef __cplusplus
#define ZN_PROGRAM_EXPORT extern "C" ZN_VISIBLE
#else
#define ZN_PROGRAM_EXPORT ZN_VISIBLE
#endif

/* Pointer width of this build: the 32-bit layouts are byte for byte the ones of the original
 * Windows host; the 64-bit layouts keep every field's order with natural alignment. */
#if UINTPTR_MAX == 0xFFFFFFFFu
#define ZN_POINTER_BITS 32
#elif UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#define ZN_POINTER_BITS 64
#else
#error "Zanth headers support 32-bit and 64-bit pointers only"
#endif

/* The tables use a one-byte bool (0 false, 1 true). */
ZN_STATIC_ASSERT(sizeof(bool) == 1, "bool must be one byte");

#endif /* ZN_BASE_H */
