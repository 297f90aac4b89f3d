" Tarnel's three kinds of file: configuration and data, pages, layouts.
autocmd BufRead,BufNewFile *.vkd setfiletype vkd
autocmd BufRead,BufNewFile *.epellum setfiletype epellum
autocmd BufRead,BufNewFile *.layout setfiletype tarnellayout
