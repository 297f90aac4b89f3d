" Vim syntax file
" Language: Tarnel page (.epellum): VKD front matter, the separator (^-^) on a line of its own, a Pellum body

if exists("b:current_syntax")
  finish
endif

let s:cpo_save = &cpo
set cpo&vim

" The front matter is VKD at the top level; the body is a region that holds only Pellum.
let b:vkd_in_page = 1
runtime! syntax/vkd.vim
unlet b:current_syntax
syn include @epellumPellum syntax/pellum.vim
unlet b:current_syntax

" A separator may also stand before the front matter, on the first line.
syn match epellumSeparator /\%1l^\s*(\^-\^)/
syn region epellumBody matchgroup=epellumSeparator start=/\%>1l^\s*(\^-\^)/ end=/\%$/ contains=@epellumPellum
syn sync fromstart

hi def link epellumSeparator PreProc

let b:current_syntax = "epellum"

let &cpo = s:cpo_save
unlet s:cpo_save
