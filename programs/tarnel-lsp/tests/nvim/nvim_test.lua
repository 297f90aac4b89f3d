-- Neovim's built-in client against tarnel-lsp, headless: a fault typed into a page shows as a
-- diagnostic with the build's message at its place; completion after `page.data.` in a layout offers
-- the pages' fields; a layout name in a front matter jumps to its layout. Run by nvim_test.sh with
-- TARNEL_LSP and TARNEL_SITE (a scratch copy of the example site) in the environment.
local server = os.getenv('TARNEL_LSP')
local site = os.getenv('TARNEL_SITE')
local failures = {}

local function check(condition, what)
  if not condition then table.insert(failures, what) end
  return condition
end

local function run()
  -- vim.lsp.start (Neovim 0.8 and later) does these two steps in one; Debian 12 has 0.7.
  local client_id = vim.lsp.start_client({
    cmd = { server },
    root_dir = site,
    flags = { debounce_text_changes = 0 },
  })
  assert(client_id, 'the client did not start')
  local function open(file)
    vim.cmd('edit ' .. vim.fn.fnameescape(site .. '/' .. file))
    local buffer = vim.api.nvim_get_current_buf()
    vim.lsp.buf_attach_client(buffer, client_id)
    assert(vim.wait(10000, function()
      local client = vim.lsp.get_client_by_id(client_id)
      return client and client.initialized
    end, 20), 'the server did not initialize')
    return buffer
  end

  -- A fault typed at the end of a page: "(" in running text, after non-ASCII text.
  local page = open('pages/about.epellum')
  local last = vim.api.nvim_buf_line_count(page)
  vim.api.nvim_win_set_cursor(0, { last, 0 })
  vim.api.nvim_feedkeys(vim.api.nvim_replace_termcodes('oCafé 😀 (oops<Esc>', true, false, true), 'xt', false)
  local got = vim.wait(10000, function() return #vim.diagnostic.get(page) > 0 end, 20)
  if check(got, 'no diagnostics after typing a fault') then
    local diagnostic = vim.diagnostic.get(page)[1]
    check(diagnostic.message == 'Pellum error: "Expected an inline element."', 'message: ' .. diagnostic.message)
    check(diagnostic.severity == vim.diagnostic.severity.ERROR, 'severity: ' .. tostring(diagnostic.severity))
    -- vim.diagnostic counts lines from 0 and columns in bytes: "Café 😀 " is 11 bytes.
    check(diagnostic.lnum == last and diagnostic.col == 11 and diagnostic.end_col == 12,
          string.format('range: %d:%d-%d', diagnostic.lnum, diagnostic.col, diagnostic.end_col))
  end
  -- Undone, the diagnostic goes.
  vim.cmd('silent normal! u')
  check(vim.wait(10000, function() return #vim.diagnostic.get(page) == 0 end, 20), 'the diagnostic stayed after undo')

  -- Completion after "page.data." in a layout.
  local layout = open('layouts/post.layout')
  vim.api.nvim_buf_set_lines(layout, 0, 0, false, { '{ page.data. }' })
  vim.api.nvim_win_set_cursor(0, { 1, 12 })
  local params = vim.lsp.util.make_position_params()
  local answers = vim.lsp.buf_request_sync(layout, 'textDocument/completion', params, 10000)
  local labels = {}
  for _, answer in pairs(answers or {}) do
    for _, item in ipairs((answer.result or {}).items or {}) do labels[item.label] = true end
  end
  check(labels.title and labels.description and labels.layout and labels.user_config,
        'completion after page.data.: ' .. vim.inspect(vim.tbl_keys(labels)))

  -- From a page's layout name to the layout.
  local post = open('posts/hello-world.epellum')
  for number, line in ipairs(vim.api.nvim_buf_get_lines(post, 0, -1, false)) do
    local at = line:find('"post"')
    if line:find('^"layout"') and at then vim.api.nvim_win_set_cursor(0, { number, at + 1 }) end
  end
  local targets = vim.lsp.buf_request_sync(post, 'textDocument/definition', vim.lsp.util.make_position_params(), 10000)
  local target
  for _, answer in pairs(targets or {}) do target = target or answer.result end
  if check(target ~= nil, 'no definition for the layout name') then
    vim.lsp.util.jump_to_location(target, 'utf-16')
    local name = vim.api.nvim_buf_get_name(0)
    check(name:sub(-#'/layouts/post.layout') == '/layouts/post.layout', 'jumped to ' .. name)
  end
  vim.lsp.stop_client(client_id)
end

local ok, problem = pcall(run)
if not ok then table.insert(failures, 'error: ' .. tostring(problem)) end
for _, failure in ipairs(failures) do io.stderr:write('FAIL ' .. failure .. '\n') end
if #failures == 0 then
  io.stdout:write('ok   neovim: diagnostics, completion, definition\n')
  vim.cmd('qall!')
else
  vim.cmd('cquit 1')
end
