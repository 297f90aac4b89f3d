" Vim syntax file
" Language: Tarnel layout (.layout): HTML with layout tags
" The tags are found anywhere in the HTML, inside attributes, scripts and styles too. A tag closes on
" its own line; an opening brace that does not is an error.

if exists("b:current_syntax")
  finish
endif

let s:cpo_save = &cpo
set cpo&vim

runtime! syntax/html.vim
unlet! b:current_syntax

syn cluster layoutTags contains=layoutUnclosed,layoutEscape,layoutComment,layoutBlock,layoutValue
let s:outside = 'containedin=ALLBUT,layoutComment,layoutBlock,layoutValue,layoutUnclosed,layoutEscape'

" A backslash right before a brace makes the brace text; the brace stays for the HTML, CSS or script.
exe 'syn match layoutEscape /\\\ze{/ ' . s:outside
exe 'syn match layoutUnclosed /\\\@1<!{.*$/ ' . s:outside
exe 'syn region layoutComment start=/\\\@1<!{#\%(.\{-}#}\)\@=/ end=/#}/ oneline contains=layoutTrim ' . s:outside
exe 'syn region layoutBlock matchgroup=layoutDelimiter start=/\\\@1<!{{\%(.\{-}}}\)\@=/ end=/}}/ oneline '
      \ . 'contains=layoutTrim,layoutUnknown,layoutKeyword,layoutOperator,layoutNot,layoutAt,layoutBadAt,layoutIndex ' . s:outside
exe 'syn region layoutValue matchgroup=layoutDelimiter start=/\\\@1<!{[{#]\@!\%(.\{-}}\)\@=/ end=/}/ oneline '
      \ . 'contains=layoutTrim,layoutFormatter,layoutAt,layoutBadAt,layoutIndex ' . s:outside

" Whitespace-trimming dashes: the first or last thing inside a tag.
syn match layoutTrim /\%({\|#\)\@1<=\s*\zs-/ contained
syn match layoutTrim /-\ze\s*[#}]/ contained
" The first word of a block tag is its keyword; any other word there fails to compile.
syn match layoutUnknown /\%({{\s*-\?\s*\)\@<=[^ \t}-]\+/ contained
syn match layoutKeyword /\%({{\s*-\?\s*\)\@<=\%(if\|else\|endif\|endfor\|endwith\)\%([ \t}]\|-\s*}\)\@=/ contained
" for, with and call fail to compile without their separator: " in ", " as ", " with ".
syn match layoutKeyword /\%({{\s*-\?\s*\)\@<=for\%(\s\S\%(\%(}}\)\@!.\)\{-}\sin\s\+[^ \t}-]\)\@=/ contained
syn match layoutKeyword /\%({{\s*-\?\s*\)\@<=with\%(\s\%(\%(}}\)\@!.\)\{-}\sas\s\+[^ \t}-]\)\@=/ contained
syn match layoutKeyword /\%({{\s*-\?\s*\)\@<=call\%(\s\S\%(\%(}}\)\@!.\)\{-}\swith\s\+[^ \t}-]\)\@=/ contained
syn match layoutNot /\%(\<if\s\+\)\@<=not\ze\s\+[^ \t}-]/ contained
syn match layoutOperator /\%({{\s*-\?\)\@<!\s\zs\%(in\|as\|with\)\ze\s/ contained
syn match layoutBadAt /@[^ \t|}]*/ contained
syn match layoutAt /@\%(index\|first\|last\|root\)\%([ \t|}]\|-\s*}\)\@=/ contained
syn match layoutIndex /\%([ \t.]\)\@1<=\d\+\%([ \t.|}]\|-\s*}\)\@=/ contained
syn match layoutFormatter /|\s*\zs[^ \t}]\+/ contained contains=layoutKnownFormatter
syn match layoutKnownFormatter /unescaped/ contained

hi def link layoutUnclosed Error
hi def link layoutUnknown Error
hi def link layoutBadAt Error
hi def link layoutFormatter Error
hi def link layoutEscape SpecialChar
hi def link layoutComment Comment
hi def link layoutDelimiter PreProc
hi def link layoutBlock Identifier
hi def link layoutValue Identifier
hi def link layoutTrim Special
hi def link layoutKeyword Statement
hi def link layoutNot Operator
hi def link layoutOperator Operator
hi def link layoutAt Constant
hi def link layoutIndex Number
hi def link layoutKnownFormatter Function

let b:current_syntax = "tarnellayout"

let &cpo = s:cpo_save
unlet s:cpo_save
