//! The C boundary; mirrors `src/abi.h`, whose values the test below reads.

#![allow(non_camel_case_types)]

use std::ffi::{c_char, c_void};

pub const QV_IDENT: u8 = 0;
pub const QV_PUNCT: u8 = 1;
pub const QV_LITERAL: u8 = 2;
pub const QV_OPEN: u8 = 3;
pub const QV_CLOSE: u8 = 4;
pub const QV_REUSE: u8 = 5;
pub const QV_OPAQUE: u8 = 6;

pub const QV_PAREN: u8 = 0;
pub const QV_BRACE: u8 = 1;
pub const QV_BRACKET: u8 = 2;
pub const QV_NONE: u8 = 3;

pub const QV_ALONE: u8 = 0;
pub const QV_JOINT: u8 = 1;

pub const QV_REUSE_LAST: u8 = 1;

pub const QV_NO_INDEX: u32 = u32::MAX;

pub const QV_OK: u32 = 0;
pub const QV_PANIC: u32 = 1;
pub const QV_PANIC_NO_TEXT: u32 = 2;

#[repr(C)]
#[derive(Clone, Copy, Debug)]
pub struct qv_token {
    pub kind: u8,
    pub flag: u8,
    pub reserved: u16,
    pub text_offset: u32,
    pub text_len: u32,
    pub span: u32,
    pub span_open: u32,
    pub span_close: u32,
    pub source: u32,
}

#[repr(C)]
pub struct qv_input {
    pub tokens: *const qv_token,
    pub args_len: u32,
    pub item_len: u32,
    pub text: *const c_char,
    pub text_len: usize,
    pub call_site: u32,
}

#[repr(C)]
pub struct qv_output {
    pub status: u32,
    pub tokens: *const qv_token,
    pub len: usize,
    pub text: *const c_char,
    pub text_len: usize,
}

const _: () = assert!(std::mem::size_of::<qv_token>() == 28);
const _: () = assert!(std::mem::offset_of!(qv_token, span) == 12);
const _: () = assert!(std::mem::offset_of!(qv_token, source) == 24);
const _: () = assert!(std::mem::size_of::<qv_output>() == 5 * std::mem::size_of::<usize>());
#[cfg(target_pointer_width = "64")]
const _: () = assert!(std::mem::offset_of!(qv_input, call_site) == 32);

pub type qv_sink = unsafe extern "C" fn(context: *mut c_void, output: *const qv_output);

extern "C" {
    pub fn qv_expand(input: *const qv_input, sink: qv_sink, context: *mut c_void);
}

#[cfg(test)]
mod tests {
    use super::*;
    use std::mem::{offset_of, size_of};

    const ABI_H: &str = include_str!("../abi.h");

    /// `NAME = VALUE` of the header's enums and `#define NAME VALUE` lines,
    /// in order.
    fn header_constants() -> Vec<(String, String)> {
        let mut constants = Vec::new();
        for line in ABI_H.lines() {
            let code = line.split("//").next().unwrap_or("").trim();
            if let Some(define) = code.strip_prefix("#define ") {
                let mut words = define.split_whitespace();
                if let (Some(name), Some(value)) = (words.next(), words.next()) {
                    if name.starts_with("QV_") && !value.starts_with("noexcept") {
                        constants.push((name.to_owned(), value.to_owned()));
                    }
                }
                continue;
            }
            let body = match code.strip_prefix("enum {") {
                Some(rest) => rest.split('}').next().unwrap_or(""),
                None if code.starts_with("QV_") && code.contains('=') => code,
                None => continue,
            };
            for member in body.split(',') {
                if let Some((name, value)) = member.split_once('=') {
                    constants.push((name.trim().to_owned(), value.trim().to_owned()));
                }
            }
        }
        constants
    }

    fn value_of(text: &str) -> u64 {
        match text {
            "UINT32_MAX" => u32::MAX.into(),
            _ => text
                .parse()
                .unwrap_or_else(|_| panic!("abi.h: cannot read value {text:?}")),
        }
    }

    #[test]
    fn constants_have_the_headers_values() {
        let rust: &[(&str, u64)] = &[
            ("QV_IDENT", QV_IDENT.into()),
            ("QV_PUNCT", QV_PUNCT.into()),
            ("QV_LITERAL", QV_LITERAL.into()),
            ("QV_OPEN", QV_OPEN.into()),
            ("QV_CLOSE", QV_CLOSE.into()),
            ("QV_REUSE", QV_REUSE.into()),
            ("QV_OPAQUE", QV_OPAQUE.into()),
            ("QV_PAREN", QV_PAREN.into()),
            ("QV_BRACE", QV_BRACE.into()),
            ("QV_BRACKET", QV_BRACKET.into()),
            ("QV_NONE", QV_NONE.into()),
            ("QV_ALONE", QV_ALONE.into()),
            ("QV_JOINT", QV_JOINT.into()),
            ("QV_REUSE_LAST", QV_REUSE_LAST.into()),
            ("QV_NO_INDEX", QV_NO_INDEX.into()),
            ("QV_OK", QV_OK.into()),
            ("QV_PANIC", QV_PANIC.into()),
            ("QV_PANIC_NO_TEXT", QV_PANIC_NO_TEXT.into()),
        ];
        let header = header_constants();
        // Every constant of the header is mirrored, and no other.
        let mut names: Vec<&str> = header.iter().map(|(name, _)| name.as_str()).collect();
        let mut mirrored: Vec<&str> = rust.iter().map(|&(name, _)| name).collect();
        names.sort_unstable();
        mirrored.sort_unstable();
        assert_eq!(names, mirrored, "constants of abi.h against this module");
        for (name, text) in &header {
            let &(_, value) = rust.iter().find(|(n, _)| n == name).unwrap();
            assert_eq!(value, value_of(text), "{name}: abi.h says {text}");
        }
    }

    /// The fields of a `typedef struct NAME { ... } NAME;` of the header as
    /// (C type, field name), in order.
    fn header_fields(name: &str) -> Vec<(String, String)> {
        let start = ABI_H
            .find(&format!("typedef struct {name} {{"))
            .unwrap_or_else(|| panic!("abi.h has no struct {name}"));
        let body = &ABI_H[start..];
        let body = &body[body.find('{').unwrap() + 1..body.find('}').unwrap()];
        body.lines()
            .filter_map(|line| {
                let code = line.split("//").next().unwrap().trim();
                let code = code.strip_suffix(';')?;
                let (ty, field) = code.rsplit_once([' ', '*'])?;
                Some((code[..ty.len() + 1].trim().to_owned(), field.to_owned()))
            })
            .collect()
    }

    /// Offsets and size of a C struct of these field types, by the C rules.
    fn c_layout(fields: &[(String, String)]) -> (Vec<usize>, usize) {
        let mut offsets = Vec::new();
        let (mut offset, mut align) = (0usize, 1usize);
        for (ty, _) in fields {
            let size = match ty.as_str() {
                "uint8_t" => 1,
                "uint16_t" => 2,
                "uint32_t" => 4,
                "size_t" => size_of::<usize>(),
                ty if ty.ends_with('*') => size_of::<*const u8>(),
                ty => panic!("abi.h: unknown field type {ty}"),
            };
            offset = offset.next_multiple_of(size);
            offsets.push(offset);
            offset += size;
            align = align.max(size);
        }
        (offsets, offset.next_multiple_of(align))
    }

    macro_rules! fields {
        ($ty:ident: $($field:ident),*) => {
            (size_of::<$ty>(), vec![$((stringify!($field), offset_of!($ty, $field))),*])
        };
    }

    #[test]
    fn structs_have_the_headers_layout() {
        let structs = [
            (
                "qv_token",
                fields!(qv_token: kind, flag, reserved, text_offset, text_len, span, span_open, span_close, source),
            ),
            (
                "qv_input",
                fields!(qv_input: tokens, args_len, item_len, text, text_len, call_site),
            ),
            (
                "qv_output",
                fields!(qv_output: status, tokens, len, text, text_len),
            ),
        ];
        for (name, (size, rust)) in structs {
            let header = header_fields(name);
            let (offsets, c_size) = c_layout(&header);
            let c: Vec<(&str, usize)> = header
                .iter()
                .zip(offsets)
                .map(|((_, field), at)| (field.as_str(), at))
                .collect();
            assert_eq!(rust, c, "{name}: fields and offsets");
            assert_eq!(size, c_size, "{name}: size");
        }
    }
}
