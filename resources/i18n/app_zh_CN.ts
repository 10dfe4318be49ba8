<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
    <context>
        <name>AnnouncementWindow</name>
        <message>
            <source>Annoucement</source>
            <translation>公告</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>确定</translation>
        </message>
    </context>
    <context>
        <name>PaymentViewModel</name>
        <message>
            <source>get recharges list failed!</source>
            <translation>获取套餐列表失败！</translation>
        </message>
        <message>
            <source>This package has no price at the moment, so it cannot be paid; please choose another package or try again later</source>
            <translation>该套餐暂无价格，无法支付，请选择其他套餐或稍后再试</translation>
        </message>
        <message>
            <source>No available coupons</source>
            <translation>暂无可用优惠券</translation>
        </message>
        <message>
            <source>Selected coupon</source>
            <translation>已选优惠券</translation>
        </message>
        <message>
            <source>No coupon selected</source>
            <translation>未选择优惠券</translation>
        </message>
    </context>
    <context>
        <name>CouponPromptItem</name>
        <message>
            <source>Use now</source>
            <translation>立即使用</translation>
        </message>
    </context>
    <context>
        <name>Payment::PaymentDialog</name>
        <message>
            <source>Back</source>
            <translation>返回</translation>
        </message>
        <message>
            <source>Support</source>
            <translation>支持</translation>
        </message>
        <message>
            <source>Paying...</source>
            <translation>支付中...</translation>
        </message>
        <message>
            <source>Order Has Paid Success</source>
            <translation>订单支付成功</translation>
        </message>
        <message>
            <source>You Can manage Devices In Device Manager Page</source>
            <translation>可在设备管理页面管理设备</translation>
        </message>
        <message>
            <source>Order Has Paid Failed</source>
            <translation>订单支付失败</translation>
        </message>
        <message>
            <source>You Can Regenerate Order In Payment Page</source>
            <translation>可在购买页面重新生成订单</translation>
        </message>
        <message>
            <source>Please scan QrCode to pay, will expired in %1s</source>
            <translation>请扫码支付，二维码将在%1秒后失效</translation>
        </message>
        <message>
            <source>Qrcode has expired! Please back to regenerate order</source>
            <translation>二维码已失效！请返回重新生成订单</translation>
        </message>
    </context>
    <context>
        <name>AppModel</name>
        <message>
            <source>Show Main Window</source>
            <translation>显示主界面</translation>
        </message>
        <message>
            <source>Exit Application</source>
            <translation>退出程序</translation>
        </message>
        <message>
            <source>Fail to relaunch application</source>
            <translation>重启程序失败</translation>
        </message>
    </context>
    <context>
        <name>ConfirmDialog</name>
        <message>
            <source>Confirm</source>
            <translation>确认</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>确定</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>取消</translation>
        </message>
        <message>
            <source>Do not remind</source>
            <translation>不再提醒</translation>
        </message>
    </context>
    <context>
        <name>CustomerServiceView</name>
        <message>
            <source>Refresh</source>
            <translation>刷新</translation>
        </message>
    </context>
    <context>
        <name>CustomerServiceViewModel</name>
        <message>
            <source>Fail to load customer service page</source>
            <translation>客服页面加载失败</translation>
        </message>
    </context>
    <context>
        <name>DeleteAccountDeleteSubmittedView</name>
        <message>
            <source>We will review your account cancellation request within 15 days.
During this period, please do not log in or use your account to ensure a smooth cancellation process.</source>
            <translation>我们将在15天内审核您的账号注销申请。
在此期间，请勿登录或使用您的账号，以确保注销顺利进行。</translation>
        </message>
        <message>
            <source>I understand</source>
            <translation>我知道了</translation>
        </message>
    </context>
    <context>
        <name>DeleteAccountRulesView</name>
        <message>
            <source>After cancellation, your account %1 will:
1. be completely deleted, and all data will be irretrievable.
2. The data, including any unexpired cloud machines and uploaded file records associated with this account, will be permanently cleared and no refund will be given.
3. After successful cancellation, this phone number cannot be used to register within 30 days.</source>
            <translation>注销后，您的账号 %1 将：
1. 被彻底删除，所有数据将无法找回。
2. 与该账号关联的数据，包括未到期的云手机和已上传的文件记录，将被永久清除且不予退款。
3. 注销成功后，该手机号30天内不能再次注册。</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>关闭</translation>
        </message>
        <message>
            <source>I understand</source>
            <translation>我已了解</translation>
        </message>
    </context>
    <context>
        <name>DeleteAccountSmsConfirmationView</name>
        <message>
            <source>You are in the process of deleting your account. To confirm that this is your own operation, please complete the security verification</source>
            <translation>您正在注销账号，为确认是您本人操作，请完成安全验证</translation>
        </message>
        <message>
            <source>Phonenumber</source>
            <translation>手机号</translation>
        </message>
        <message>
            <source>Captcha</source>
            <translation>验证码</translation>
        </message>
        <message>
            <source>Get Captcha</source>
            <translation>获取验证码</translation>
        </message>
        <message>
            <source>Cancel Deletion</source>
            <translation>取消注销</translation>
        </message>
        <message>
            <source>Continue Deletion</source>
            <translation>继续注销</translation>
        </message>
        <message>
            <source>retry in %1s</source>
            <translation>%1秒后重试</translation>
        </message>
        <message>
            <source>Loading</source>
            <translation>加载中</translation>
        </message>
        <message>
            <source>Please input sms code</source>
            <translation>请输入短信验证码</translation>
        </message>
    </context>
    <context>
        <name>DeleteAccountUnderDeletingView</name>
        <message>
            <source>This account is in the locked period for cancellation.</source>
            <translation>该账号处于注销冷静期。</translation>
        </message>
        <message>
            <source>Cancel Deletion</source>
            <translation>取消注销</translation>
        </message>
        <message>
            <source>Login to another account</source>
            <translation>登录其他账号</translation>
        </message>
        <message>
            <source>Are you sure you want to cancel the account cancellation?</source>
            <translation>确定要取消账号注销吗？</translation>
        </message>
    </context>
    <context>
        <name>DeleteAccountWindow</name>
        <message>
            <source>Delete Account</source>
            <translation>注销账号</translation>
        </message>
        <message>
            <source>Delete Account Success</source>
            <translation>注销申请已提交</translation>
        </message>
        <message>
            <source>Hint</source>
            <translation>提示</translation>
        </message>
    </context>
    <context>
        <name>DeviceGroupList</name>
        <message>
            <source>No usable devices</source>
            <translation>暂无可用设备</translation>
        </message>
    </context>
    <context>
        <name>DeviceGroupListHeader</name>
        <message>
            <source>%1(%2)</source>
            <translation>%1(%2)</translation>
        </message>
    </context>
    <context>
        <name>DeviceListView</name>
        <message>
            <source>Add Group</source>
            <translation>添加分组</translation>
        </message>
        <message>
            <source>Sort</source>
            <translation>排序</translation>
        </message>
        <message>
            <source>Refresh</source>
            <translation>刷新</translation>
        </message>
        <message>
            <source>My Devices</source>
            <translation>我的设备</translation>
        </message>
        <message>
            <source>Ascending by time</source>
            <translation>按时间升序</translation>
        </message>
        <message>
            <source>Descending by time</source>
            <translation>按时间降序</translation>
        </message>
        <message>
            <source>Ascending by name</source>
            <translation>按名称升序</translation>
        </message>
        <message>
            <source>Descending by name</source>
            <translation>按名称降序</translation>
        </message>
        <message>
            <source>Modify group name</source>
            <translation>修改分组名称</translation>
        </message>
        <message>
            <source>Delete group</source>
            <translation>删除分组</translation>
        </message>
        <message>
            <source>Are you sure to delete this group?</source>
            <translation>确定删除该分组吗?</translation>
        </message>
        <message>
            <source>Move group up</source>
            <translation>上移分组</translation>
        </message>
        <message>
            <source>Move group down</source>
            <translation>下移分组</translation>
        </message>
        <message>
            <source>Move to group</source>
            <translation>移动到分组</translation>
        </message>
        <message>
            <source>Modify alias</source>
            <translation>修改备注</translation>
        </message>
        <message>
            <source>Copy Device ID</source>
            <translation>复制设备ID</translation>
        </message>
    </context>
    <context>
        <name>DeviceListViewModel</name>
        <message>
            <source>(Empty)</source>
            <translation>(空)</translation>
        </message>
        <message>
            <source>Copy to clipboard succeed</source>
            <translation>已复制到剪贴板</translation>
        </message>
    </context>
    <context>
        <name>DeviceSearchBox</name>
        <message>
            <source>Search devices</source>
            <translation>搜索设备</translation>
        </message>
        <message>
            <source>no search devices.</source>
            <translation>未搜索到设备</translation>
        </message>
    </context>
    <context>
        <name>ExitStrategyWindow</name>
        <message>
            <source>Please select what to do when clicking close button</source>
            <translation>请选择点击关闭按钮时的操作</translation>
        </message>
        <message>
            <source>Minimize to system tray</source>
            <translation>最小化到系统托盘</translation>
        </message>
        <message>
            <source>Exit application</source>
            <translation>退出程序</translation>
        </message>
        <message>
            <source>Return</source>
            <translation>返回</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>确定</translation>
        </message>
        <message>
            <source>Remember the current selection</source>
            <translation>记住当前选择</translation>
        </message>
    </context>
    <context>
        <name>Feedback::FeedbackWindow</name>
        <message>
            <source>FAQ And Feedback</source>
            <translation>常见问题与反馈</translation>
        </message>
        <message>
            <source>No Content</source>
            <translation>暂无内容</translation>
        </message>
        <message>
            <source>You can click this button to feedback</source>
            <translation>您可以点击此按钮进行反馈</translation>
        </message>
        <message>
            <source>Feedback</source>
            <translation>反馈</translation>
        </message>
        <message>
            <source>Problems still not resolved? Click this button</source>
            <translation>问题仍未解决？点击此按钮</translation>
        </message>
        <message>
            <source>Feedback Questions</source>
            <translation>反馈问题</translation>
        </message>
        <message>
            <source>Please describe your question here</source>
            <translation>请在此描述您的问题</translation>
        </message>
        <message>
            <source>Contact</source>
            <translation>联系方式</translation>
        </message>
        <message>
            <source>Please input your phone number/e-mail/wechat/QQ</source>
            <translation>请输入您的手机号/邮箱/微信/QQ</translation>
        </message>
        <message>
            <source>Submit</source>
            <translation>提交</translation>
        </message>
    </context>
    <context>
        <name>FeedbackViewModel</name>
        <message>
            <source>post feedback success</source>
            <translation>反馈提交成功</translation>
        </message>
        <message>
            <source>post feedback failed</source>
            <translation>反馈提交失败</translation>
        </message>
    </context>
    <context>
        <name>FlashPhoneView</name>
        <message>
            <source>Flash Phone</source>
            <translation>一键新机</translation>
        </message>
        <message>
            <source>Brand:</source>
            <translation>品牌：</translation>
        </message>
        <message>
            <source>Device Model:</source>
            <translation>型号：</translation>
        </message>
        <message>
            <source>Serial Num:</source>
            <translation>序列号：</translation>
        </message>
        <message>
            <source>Android Id:</source>
            <translation>Android ID：</translation>
        </message>
        <message>
            <source>Phone Num:</source>
            <translation>手机号：</translation>
        </message>
        <message>
            <source>IMEI:</source>
            <translation>IMEI：</translation>
        </message>
        <message>
            <source>IMSI:</source>
            <translation>IMSI：</translation>
        </message>
        <message>
            <source>ICCID:</source>
            <translation>ICCID：</translation>
        </message>
        <message>
            <source>WIFI:</source>
            <translation>WIFI：</translation>
        </message>
        <message>
            <source>WIFI MAC:</source>
            <translation>WIFI MAC：</translation>
        </message>
        <message>
            <source>After saving the model configuration, the device will automatically restart</source>
            <translation>保存机型配置后，设备将自动重启</translation>
        </message>
        <message>
            <source>Random Change</source>
            <translation>随机更换</translation>
        </message>
        <message>
            <source>Save</source>
            <translation>保存</translation>
        </message>
    </context>
    <context>
        <name>FlashPhoneViewModel</name>
        <message>
            <source>There is no model configuration to save</source>
            <translation>没有可保存的机型配置</translation>
        </message>
        <message>
            <source>Cannot save the model configuration, invalid: %1</source>
            <translation>无法保存机型配置，以下信息无效：%1</translation>
        </message>
        <message>
            <source>To save the model configuration, the device needs to be automatically restarted</source>
            <translation>保存机型配置需要自动重启设备</translation>
        </message>
        <message>
            <source>Save Success</source>
            <translation>保存成功</translation>
        </message>
    </context>
    <context>
        <name>IpAgentRunPageView</name>
        <message>
            <source>IP Proxy</source>
            <translation>IP代理</translation>
        </message>
        <message>
            <source>IP agent Remaining time</source>
            <translation>IP代理剩余时长</translation>
        </message>
        <message>
            <source>buy</source>
            <translation>购买</translation>
        </message>
        <message>
            <source>open ip proxy</source>
            <translation>开启IP代理</translation>
        </message>
        <message>
            <source>change</source>
            <translation>更换</translation>
        </message>
        <message>
            <source>Current IP:</source>
            <translation>当前IP：</translation>
        </message>
        <message>
            <source>Whether to enable IP proxy</source>
            <translation>是否开启IP代理</translation>
        </message>
        <message>
            <source>Whether to disable IP proxy</source>
            <translation>是否关闭IP代理</translation>
        </message>
        <message>
            <source>When enabling the proxy service on the cloud phone, there will be a brief interruption of the network.</source>
            <translation>云手机开启代理服务时，网络会短暂中断。</translation>
        </message>
        <message>
            <source>When disabling the proxy service on the cloud phone, there will be a brief interruption of the network.</source>
            <translation>云手机关闭代理服务时，网络会短暂中断。</translation>
        </message>
        <message>
            <source>Activate now</source>
            <translation>立即开启</translation>
        </message>
        <message>
            <source>Stop now</source>
            <translation>立即关闭</translation>
        </message>
        <message>
            <source>Later please</source>
            <translation>稍后再说</translation>
        </message>
        <message>
            <source>After changing the IP, the cloud phone will experience a brief network interruption. Do you want to update the IP immediately?</source>
            <translation>更换IP后，云手机网络会短暂中断，是否立即更换IP？</translation>
        </message>
        <message>
            <source>sure</source>
            <translation>确定</translation>
        </message>
        <message>
            <source>cancel</source>
            <translation>取消</translation>
        </message>
    </context>
    <context>
        <name>IpAgentRunPageViewModel</name>
        <message>
            <source>Your IP proxy has been changed</source>
            <translation>您的IP代理已更换</translation>
        </message>
        <message>
            <source>Error</source>
            <translation>错误</translation>
        </message>
    </context>
    <context>
        <name>LoginWindow</name>
        <message>
            <source>Auto Login</source>
            <translation>自动登录</translation>
        </message>
        <message>
            <source>Login</source>
            <translation>登录</translation>
        </message>
        <message>
            <source>I agree with &lt;a href="eula"&gt;&lt;font color=#6D52F7&gt;%1&lt;/font&gt;&lt;/a&gt;, &lt;a href="privacy"&gt;&lt;font color=#6D52F7&gt;%2&lt;/font&gt;&lt;/a&gt;, &lt;a href="thirdpartysrv"&gt;&lt;font color=#6D52F7&gt;%3&lt;/font&gt;&lt;/a&gt; and &lt;a href="minor"&gt;&lt;font color=#6D52F7&gt;%4&lt;/font&gt;&lt;/a&gt;</source>
            <translation>我已阅读并同意&lt;a href="eula"&gt;&lt;font color=#6D52F7&gt;%1&lt;/font&gt;&lt;/a&gt;、&lt;a href="privacy"&gt;&lt;font color=#6D52F7&gt;%2&lt;/font&gt;&lt;/a&gt;、&lt;a href="thirdpartysrv"&gt;&lt;font color=#6D52F7&gt;%3&lt;/font&gt;&lt;/a&gt;和&lt;a href="minor"&gt;&lt;font color=#6D52F7&gt;%4&lt;/font&gt;&lt;/a&gt;</translation>
        </message>
        <message>
            <source>EULA</source>
            <translation>《用户协议》</translation>
        </message>
        <message>
            <source>Privacy Policy</source>
            <translation>《隐私政策》</translation>
        </message>
        <message>
            <source>List of third-party services</source>
            <translation>《第三方服务清单》</translation>
        </message>
        <message>
            <source>Minor Personal Information Protection and Guide for Guardians</source>
            <translation>《未成年人个人信息保护及监护人须知》</translation>
        </message>
        <message>
            <source>Please input correct mobile number</source>
            <translation>请输入正确的手机号</translation>
        </message>
        <message>
            <source>Please read and agree to the Brimwald Cloud Mobile Platform License and Service Agreement and other agreements</source>
            <translation>请阅读并同意《Brimwald云手机平台许可及服务协议》等协议</translation>
        </message>
        <message>
            <source>Please input sms code</source>
            <translation>请输入短信验证码</translation>
        </message>
        <message>
            <source>Loading</source>
            <translation>加载中</translation>
        </message>
    </context>
    <context>
        <name>MainViewModel</name>
        <message>
            <source>Failed to obtain user information, please check the network and try again</source>
            <translation>获取用户信息失败，请检查网络后重试</translation>
        </message>
        <message>
            <source>Retry</source>
            <translation>重试</translation>
        </message>
        <message>
            <source>Log out</source>
            <translation>退出登录</translation>
        </message>
        <message>
            <source>Failed to obtain user information, please log in again</source>
            <translation>获取用户信息失败，请重新登录</translation>
        </message>
    </context>
    <context>
        <name>MessageCenterWindow</name>
        <message>
            <source>Copy</source>
            <translation>复制</translation>
        </message>
        <message>
            <source>Message Center</source>
            <translation>消息中心</translation>
        </message>
    </context>
    <context>
        <name>NavigateBar</name>
        <message>
            <source>FAQ and Feedback</source>
            <translation>帮助与反馈</translation>
        </message>
        <message>
            <source>Exclusive Customer Service</source>
            <translation>专属客服</translation>
        </message>
        <message>
            <source>Device Management</source>
            <translation>设备管理</translation>
        </message>
        <message>
            <source>Purchase</source>
            <translation>购买</translation>
        </message>
        <message>
            <source>ip agent</source>
            <translation>IP代理</translation>
        </message>
        <message>
            <source>Customer Service</source>
            <translation>客服</translation>
        </message>
        <message>
            <source>Settings</source>
            <translation>设置</translation>
        </message>
    </context>
    <context>
        <name>NavigateToCustomerServiceWindow</name>
        <message>
            <source>Contact Customer Service</source>
            <translation>联系客服</translation>
        </message>
    </context>
    <context>
        <name>ObtainExclusiveCustomerServiceViewModel</name>
        <message>
            <source>You have become a VIP customer, enjoy 7*24 hours exclusive customer service, and open a quick entrance! &lt;br&gt;Support quick connection to one-to-one customer service to deal with your problems in time.</source>
            <translation>您已成为VIP客户，尊享7*24小时专属客服，并开通快捷入口！&lt;br&gt;支持快速连线一对一客服，及时处理您的问题。</translation>
        </message>
    </context>
    <context>
        <name>ObtainExclusiveCustomerServiceWindow</name>
        <message>
            <source>Exclusive Customer Service</source>
            <translation>专属客服</translation>
        </message>
        <message>
            <source>Congratulations!</source>
            <translation>恭喜您！</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>确定</translation>
        </message>
    </context>
    <context>
        <name>PhoneLineEdit</name>
        <message>
            <source>Please type mobile number</source>
            <translation>请输入手机号</translation>
        </message>
    </context>
    <context>
        <name>PushMsgModel</name>
        <message>
            <source>just now</source>
            <translation>刚刚</translation>
        </message>
        <message>
            <source>%1 minutes ago</source>
            <translation>%1分钟前</translation>
        </message>
        <message>
            <source>%1 hours ago</source>
            <translation>%1小时前</translation>
        </message>
    </context>
    <context>
        <name>QObject</name>
        <message>
            <source>Could not open</source>
            <translation>无法打开</translation>
        </message>
        <message>
            <source>Copy link</source>
            <translation>复制链接</translation>
        </message>
        <message>
            <source>Copied to the clipboard</source>
            <translation>已复制到剪贴板</translation>
        </message>
        <message>
            <source>No web browser on this desktop opened the link. Copy it and open it in a browser:</source>
            <translation>此桌面没有可打开链接的浏览器。请复制链接并在浏览器中打开：</translation>
        </message>
        <message>
            <source>The folder is missing: %1</source>
            <translation>文件夹不存在：%1</translation>
        </message>
        <message>
            <source>No file manager on this desktop opened the folder. It is here:</source>
            <translation>此桌面没有可打开文件夹的文件管理器。文件夹位置：</translation>
        </message>
        <message>
            <source>Can't run</source>
            <translation>无法运行</translation>
        </message>
        <message>
            <source>An app instance is running</source>
            <translation>一个程序实例已经在运行</translation>
        </message>
        <message>
            <source>The single-instance lock in %1 cannot be taken: %2</source>
            <translation>无法获取 %1 中的单实例锁：%2</translation>
        </message>
        <message>
            <source>%1 belongs to another account or others may write to it</source>
            <translation>%1 属于其他账户，或其他账户可写入</translation>
        </message>
        <message>
            <source>N/A</source>
            <translation>N/A</translation>
        </message>
        <message>
            <source>%1Day%2Hour</source>
            <translation>%1天%2小时</translation>
        </message>
        <message>
            <source>%1Hour%2Min</source>
            <translation>%1小时%2分钟</translation>
        </message>
        <message>
            <source>%1Min</source>
            <translation>%1分钟</translation>
        </message>
        <message>
            <source>Valid until yyyy/MM/dd</source>
            <translation>有限期至yyyy/MM/dd</translation>
        </message>
        <message>
            <source>This function is not available yet</source>
            <translation>该功能暂未开放</translation>
        </message>
        <message>
            <source>longitude</source>
            <translation>经度</translation>
        </message>
        <message>
            <source>latitude</source>
            <translation>纬度</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>关闭</translation>
        </message>
    </context>
    <context>
        <name>SettingViewModel</name>
        <message>
            <source>Already latest version</source>
            <translation>已是最新版本</translation>
        </message>
    </context>
    <context>
        <name>SettingWindow</name>
        <message>
            <source>Settings</source>
            <translation>设置</translation>
        </message>
        <message>
            <source>Version Info:</source>
            <translation>版本信息：</translation>
        </message>
        <message>
            <source>Check Version</source>
            <translation>检查更新</translation>
        </message>
        <message>
            <source>When close application:</source>
            <translation>关闭程序时：</translation>
        </message>
        <message>
            <source>Minimize to system tray</source>
            <translation>最小化到系统托盘</translation>
        </message>
        <message>
            <source>Exit application</source>
            <translation>退出程序</translation>
        </message>
        <message>
            <source>Ask every time</source>
            <translation>每次询问</translation>
        </message>
        <message>
            <source>Delete Account:</source>
            <translation>注销账号：</translation>
        </message>
        <message>
            <source>Click to delete account</source>
            <translation>点击注销账号</translation>
        </message>
        <message>
            <source>About Us:</source>
            <translation>关于我们：</translation>
        </message>
        <message>
            <source>Privacy of Brimwald Cloudphone platform</source>
            <translation>Brimwald云手机平台隐私政策</translation>
        </message>
        <message>
            <source>Server protocol and access of Brimwald Cloudphone platform</source>
            <translation>Brimwald云手机平台服务协议</translation>
        </message>
        <message>
            <source>List of third-party services</source>
            <translation>第三方服务清单</translation>
        </message>
        <message>
            <source>Open Source License</source>
            <translation>开源许可</translation>
        </message>
        <message>
            <source>Current Version V%1</source>
            <translation>当前版本 V%1</translation>
        </message>
        <message>
            <source>Loading</source>
            <translation>加载中</translation>
        </message>
    </context>
    <context>
        <name>SmsLineEdit</name>
        <message>
            <source>Please type sms code</source>
            <translation>请输入短信验证码</translation>
        </message>
        <message>
            <source>Get Sms Code</source>
            <translation>获取验证码</translation>
        </message>
        <message>
            <source>retry in %1s</source>
            <translation>%1秒后重试</translation>
        </message>
    </context>
    <context>
        <name>SwitchEnvironmentViewModel</name>
        <message>
            <source>Environment changed, please reboot app</source>
            <translation>环境已切换，请重启程序</translation>
        </message>
    </context>
    <context>
        <name>SwitchEnvironmentWindow</name>
        <message>
            <source>Switch Environment</source>
            <translation>切换环境</translation>
        </message>
        <message>
            <source>Select Environment</source>
            <translation>选择环境</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>确定</translation>
        </message>
    </context>
    <context>
        <name>TitlebarView</name>
        <message>
            <source>Taldrix云手机 Software %1</source>
            <translation>Taldrix云手机 %1</translation>
        </message>
        <message>
            <source>Redeem Center</source>
            <translation>兑换中心</translation>
        </message>
        <message>
            <source>Logout</source>
            <translation>退出登录</translation>
        </message>
    </context>
    <context>
        <name>TitlebarViewModel</name>
        <message>
            <source>Are you sure to relaunch?</source>
            <translation>确定要重启程序吗？</translation>
        </message>
    </context>
    <context>
        <name>UpgradeDownloadViewModel</name>
        <message>
            <source>Failed to launch the installation package. Please try downloading again</source>
            <translation>安装包启动失败，请重新下载</translation>
        </message>
    </context>
    <context>
        <name>UpgradeModel</name>
        <message>
            <source>No download URL</source>
            <translation>没有下载地址</translation>
        </message>
        <message>
            <source>A download task is running</source>
            <translation>已有下载任务在进行</translation>
        </message>
        <message>
            <source>The upgrade package cannot be verified</source>
            <translation>升级包无法校验</translation>
        </message>
        <message>
            <source>The upgrade is being installed</source>
            <translation>升级正在安装中</translation>
        </message>
        <message>
            <source>No upgrade package has been downloaded</source>
            <translation>尚未下载升级包</translation>
        </message>
        <message>
            <source>The upgrade package has changed since its download. Please download it again</source>
            <translation>升级包在下载后已被更改，请重新下载</translation>
        </message>
        <message>
            <source>The upgrade package holds no client of version %1</source>
            <translation>升级包中没有版本 %1 的客户端</translation>
        </message>
        <message>
            <source>The launcher could not be started: %1</source>
            <translation>无法启动启动器：%1</translation>
        </message>
        <message>
            <source>The upgrade could not be installed: %1</source>
            <translation>升级无法安装：%1</translation>
        </message>
        <message>
            <source>The package could not be unpacked: the unpacking tool did not run</source>
            <translation>升级包无法解压：解压工具未能运行</translation>
        </message>
        <message>
            <source>The package unpacks to more than is allowed</source>
            <translation>升级包解压后的大小超出允许范围</translation>
        </message>
        <message>
            <source>The new version could not be written to the disk</source>
            <translation>新版本无法写入磁盘</translation>
        </message>
        <message>
            <source>The package is damaged or holds entries that may not be installed</source>
            <translation>升级包已损坏或含有不允许安装的内容</translation>
        </message>
    </context>
    <context>
        <name>ZorQuickBaseWindow</name>
        <message>
            <source>Loading</source>
            <translation>加载中</translation>
        </message>
    </context>
    <context>
        <name>BatchOpProgressView</name>
        <message>
            <source>OK</source>
            <translation>确定</translation>
        </message>
    </context>
    <context>
        <name>BatchOpProgressViewModel</name>
        <message>
            <source>Batch operation is processing</source>
            <translation>批量操作处理中</translation>
        </message>
        <message>
            <source>Launch operation submitted, current progress:</source>
            <translation>启动操作已提交，当前进度：</translation>
        </message>
        <message>
            <source>Terminate operation submitted, current progress:</source>
            <translation>停止操作已提交，当前进度：</translation>
        </message>
        <message>
            <source>Uninstall operation submitted, current progress:</source>
            <translation>卸载操作已提交，当前进度：</translation>
        </message>
    </context>
    <context>
        <name>BatchOperateAppViewModel</name>
        <message>
            <source>Batch Launch App</source>
            <translation>批量启动应用</translation>
        </message>
        <message>
            <source>Launch is applicable only for devices in which target App installed</source>
            <translation>仅对已安装目标应用的设备生效</translation>
        </message>
        <message>
            <source>Launch</source>
            <translation>启动</translation>
        </message>
        <message>
            <source>Batch Terminate App</source>
            <translation>批量停止应用</translation>
        </message>
        <message>
            <source>Terminate</source>
            <translation>停止</translation>
        </message>
        <message>
            <source>Batch Uninstall App</source>
            <translation>批量卸载应用</translation>
        </message>
        <message>
            <source>Uninstall</source>
            <translation>卸载</translation>
        </message>
        <message>
            <source>Failed to get the app list</source>
            <translation>获取应用列表失败</translation>
        </message>
        <message>
            <source>Operation failed, please try again</source>
            <translation>操作失败，请重试</translation>
        </message>
    </context>
    <context>
        <name>BatchOperateAppWindow</name>
        <message>
            <source>Loading</source>
            <translation>加载中</translation>
        </message>
    </context>
    <context>
        <name>DeviceReplacementListItem</name>
        <message>
            <source>Left %1 times</source>
            <translation>剩余%1次</translation>
        </message>
    </context>
    <context>
        <name>DeviceReplacementReplaceView</name>
        <message>
            <source>Device replacement</source>
            <translation>设备更换</translation>
        </message>
        <message>
            <source>Select All</source>
            <translation>全选</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>确定</translation>
        </message>
        <message>
            <source>Transfer data to the new device</source>
            <translation>数据迁移至新设备</translation>
        </message>
        <message>
            <source>Replacement rules:</source>
            <translation>更换规则：</translation>
        </message>
        <message>
            <source>Loading</source>
            <translation>加载中</translation>
        </message>
    </context>
    <context>
        <name>DeviceReplacementReplaceViewModel</name>
        <message>
            <source>Please select a valid device first</source>
            <translation>请先选择有效的设备</translation>
        </message>
    </context>
    <context>
        <name>ModifyDeviceAliasViewModel</name>
        <message>
            <source>Batch Modify Device Alias Name</source>
            <translation>批量修改设备名称</translation>
        </message>
    </context>
    <context>
        <name>ModifyDeviceAliasWindow</name>
        <message>
            <source>Modify Device Alias Name</source>
            <translation>修改设备名称</translation>
        </message>
        <message>
            <source>Please input device alias name</source>
            <translation>请输入设备名称</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>确定</translation>
        </message>
        <message>
            <source>Loading</source>
            <translation>加载中</translation>
        </message>
    </context>
    <context>
        <name>ModifyDeviceGroupViewModel</name>
        <message>
            <source>Device group name already exists</source>
            <translation>分组名称已存在</translation>
        </message>
    </context>
    <context>
        <name>ModifyDeviceGroupWindow</name>
        <message>
            <source>Modify Device Group Name</source>
            <translation>修改分组名称</translation>
        </message>
        <message>
            <source>Please input group name</source>
            <translation>请输入分组名称</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>确定</translation>
        </message>
        <message>
            <source>Loading</source>
            <translation>加载中</translation>
        </message>
    </context>
    <context>
        <name>NewDeviceGroupViewModel</name>
        <message>
            <source>Device group name already exists</source>
            <translation>分组名称已存在</translation>
        </message>
        <message>
            <source>Add device group success</source>
            <translation>新建分组成功</translation>
        </message>
    </context>
    <context>
        <name>NewDeviceGroupWindow</name>
        <message>
            <source>New Group</source>
            <translation>新建分组</translation>
        </message>
        <message>
            <source>Please input group name</source>
            <translation>请输入分组名称</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>确定</translation>
        </message>
        <message>
            <source>Loading</source>
            <translation>加载中</translation>
        </message>
    </context>
    <context>
        <name>DeviceReplacementWindow</name>
        <message>
            <source>Device Replacement</source>
            <translation>设备更换</translation>
        </message>
        <message>
            <source>Replace Device</source>
            <translation>更换设备</translation>
        </message>
        <message>
            <source>Replace Record</source>
            <translation>更换记录</translation>
        </message>
    </context>
    <context>
        <name>DeviceMgnBarView</name>
        <message>
            <source>Select All</source>
            <translation>全选</translation>
        </message>
        <message>
            <source>Batch Management</source>
            <translation>批量管理</translation>
        </message>
        <message>
            <source>Sync Operation</source>
            <translation>同步操作</translation>
        </message>
        <message>
            <source>Device Management</source>
            <translation>设备管理</translation>
        </message>
        <message>
            <source>IP Agent</source>
            <translation>IP代理</translation>
        </message>
        <message>
            <source>ADB debugging</source>
            <translation>ADB调试</translation>
        </message>
        <message>
            <source>Mediumsize thumbnail</source>
            <translation>中尺寸缩略图</translation>
        </message>
        <message>
            <source>Bigsize thumbnail</source>
            <translation>大尺寸缩略图</translation>
        </message>
        <message>
            <source>Smallsize thumbnail</source>
            <translation>小尺寸缩略图</translation>
        </message>
        <message>
            <source>Toggle orientation</source>
            <translation>切换横竖屏</translation>
        </message>
        <message>
            <source>Batch launch App</source>
            <translation>批量启动应用</translation>
        </message>
        <message>
            <source>Batch terminate App</source>
            <translation>批量停止应用</translation>
        </message>
        <message>
            <source>Batch upload files</source>
            <translation>批量上传文件</translation>
        </message>
        <message>
            <source>Batch uninstall App</source>
            <translation>批量卸载应用</translation>
        </message>
        <message>
            <source>Batch reboot phones</source>
            <translation>批量重启</translation>
        </message>
        <message>
            <source>Batch restore phones</source>
            <translation>批量恢复出厂设置</translation>
        </message>
        <message>
            <source>Batch open root</source>
            <translation>批量开启Root</translation>
        </message>
        <message>
            <source>Batch close root</source>
            <translation>批量关闭Root</translation>
        </message>
        <message>
            <source>Batch modify alias</source>
            <translation>批量修改备注</translation>
        </message>
        <message>
            <source>Device transfer</source>
            <translation>设备转移</translation>
        </message>
        <message>
            <source>Device replace</source>
            <translation>设备更换</translation>
        </message>
        <message>
            <source>Device accredit</source>
            <translation>设备授权</translation>
        </message>
    </context>
    <context>
        <name>DeviceThumbnailItemView</name>
        <message>
            <source>About to Expire</source>
            <translation>即将到期</translation>
        </message>
        <message>
            <source>Operating</source>
            <translation>操作中</translation>
        </message>
        <message>
            <source>Syncing</source>
            <translation>同步中</translation>
        </message>
        <message>
            <source>Accrediting</source>
            <translation>授权中</translation>
        </message>
        <message>
            <source>Accredited</source>
            <translation>被授权</translation>
        </message>
        <message>
            <source>Reboot</source>
            <translation>重启</translation>
        </message>
        <message>
            <source>Restore devices</source>
            <translation>恢复出厂设置</translation>
        </message>
        <message>
            <source>Replace device</source>
            <translation>更换设备</translation>
        </message>
        <message>
            <source>Are you sure?</source>
            <translation>确定吗？</translation>
        </message>
        <message>
            <source>Reboot will kill all processes in phone, are you sure?</source>
            <translation>重启将结束云手机中的所有进程，确定重启吗？</translation>
        </message>
        <message>
            <source>Restore will clean all data in phone, are you sure?</source>
            <translation>恢复出厂设置将清除云手机中的所有数据，确定恢复吗？</translation>
        </message>
    </context>
    <context>
        <name>DeviceThumbnailItemViewModel</name>
        <message>
            <source>Please contact customer service</source>
            <translation>请联系客服</translation>
        </message>
        <message>
            <source>Automatic repairing</source>
            <translation>自动修复中</translation>
        </message>
        <message>
            <source>Click to recover</source>
            <translation>点击恢复</translation>
        </message>
        <message>
            <source>Rebooting, need xx minutes</source>
            <translation>重启中，需要几分钟</translation>
        </message>
        <message>
            <source>Restoring, need xx minutes</source>
            <translation>恢复中，需要几分钟</translation>
        </message>
        <message>
            <source>Detected that you have not logged in for a long time, the cloud phone has entered idle state, now restart for you</source>
            <translation>检测到您长时间未登录，云手机已进入闲置状态，现在为您重启</translation>
        </message>
    </context>
    <context>
        <name>DeviceConnectionModel</name>
        <message>
            <source>Abnormal cloud phone</source>
            <translation>云手机异常</translation>
        </message>
        <message>
            <source>It is detected that your device is in an abnormal state, do you need exclusive customer service to assist you?</source>
            <translation>检测到您的设备处于异常状态，是否需要专属客服协助您？</translation>
        </message>
        <message>
            <source>It is detected that your device is in an abnormal state, please contact customer service to solve the problem</source>
            <translation>检测到您的设备处于异常状态，请联系客服解决问题</translation>
        </message>
        <message>
            <source>The maximum limit of opened cloud phone windows has been reached, open failed</source>
            <translation>已达到云手机窗口打开数量上限，打开失败</translation>
        </message>
        <message>
            <source>The number of selected devices has exceeded the upper limit, and the synchronization operation cannot be enabled. A maximum of %1 devices are supported</source>
            <translation>所选设备数量已超过上限，无法开启同步操作，最多支持%1台设备</translation>
        </message>
        <message>
            <source>The synchronous operation device changes, because the upper limit %1 is reached, and the synchronous operation cannot be performed on the exceeded equipment</source>
            <translation>同步操作设备发生变化：已达到上限%1台，超出的设备无法进行同步操作</translation>
        </message>
    </context>
    <context>
        <name>DeviceMgnModel</name>
        <message>
            <source>Turn on camera fail, only one CloudPhone window can use it at the same time, you can close other windows</source>
            <translation>开启摄像头失败，同一时间只能有一个云手机窗口使用摄像头，您可以关闭其他窗口</translation>
        </message>
        <message>
            <source>It has been detected that you have had %1 streaming errors in a row. Do you need exclusive customer service to assist you?</source>
            <translation>检测到您已连续%1次出现串流错误，是否需要专属客服协助您？</translation>
        </message>
        <message>
            <source>You have encountered streaming errors %1 times, please contact customer service to resolve the issue.</source>
            <translation>您已遇到%1次串流错误，请联系客服解决问题。</translation>
        </message>
        <message>
            <source>Error</source>
            <translation>错误</translation>
        </message>
        <message>
            <source>The device is running</source>
            <translation>设备运行中</translation>
        </message>
        <message>
            <source>The device is initializing, please try again later</source>
            <translation>设备初始化中，请稍后再试</translation>
        </message>
        <message>
            <source>The device is rebooting, please try again later</source>
            <translation>设备重启中，请稍后再试</translation>
        </message>
        <message>
            <source>The device is restoring, please try again later</source>
            <translation>设备恢复出厂中，请稍后再试</translation>
        </message>
        <message>
            <source>The device is being replaced, please try again later</source>
            <translation>设备更换中，请稍后再试</translation>
        </message>
        <message>
            <source>The device is being repaired automatically, please try again later</source>
            <translation>设备自动修复中，请稍后再试</translation>
        </message>
        <message>
            <source>The device is being transferred, please try again later</source>
            <translation>设备转移中，请稍后再试</translation>
        </message>
        <message>
            <source>Detected that you have not logged in for a long time, the cloud phone is entering idle state, please wait for it to switch to idle state and click to restore use</source>
            <translation>检测到您长时间未登录，云手机正在进入闲置状态，请等待其切换为闲置状态后点击恢复使用</translation>
        </message>
        <message>
            <source>The device is idled, please try again later</source>
            <translation>设备已闲置，请稍后再试</translation>
        </message>
        <message>
            <source>The device is recovering, please try again later</source>
            <translation>设备恢复使用中，请稍后再试</translation>
        </message>
        <message>
            <source>The device is abnormal, please contact customer service</source>
            <translation>设备异常，请联系客服</translation>
        </message>
        <message>
            <source>Device is running</source>
            <translation>设备运行中</translation>
        </message>
        <message>
            <source>Device is initializing</source>
            <translation>设备初始化中</translation>
        </message>
        <message>
            <source>Device is rebooting</source>
            <translation>设备重启中</translation>
        </message>
        <message>
            <source>Device is restoring</source>
            <translation>设备恢复出厂中</translation>
        </message>
        <message>
            <source>Device is replacing</source>
            <translation>设备更换中</translation>
        </message>
        <message>
            <source>Device is auto repairing</source>
            <translation>设备自动修复中</translation>
        </message>
        <message>
            <source>Device is transferring</source>
            <translation>设备转移中</translation>
        </message>
        <message>
            <source>Device is idling</source>
            <translation>设备闲置中</translation>
        </message>
        <message>
            <source>Device is idled</source>
            <translation>设备已闲置</translation>
        </message>
        <message>
            <source>Device is recovering</source>
            <translation>设备恢复使用中</translation>
        </message>
        <message>
            <source>Device is abnormal&lt;br&gt;please contact customer service</source>
            <translation>设备异常&lt;br&gt;请联系客服</translation>
        </message>
        <message>
            <source>The current status [Initializing] does not support IP proxy operations.</source>
            <translation>当前状态[初始化中]不支持IP代理操作。</translation>
        </message>
        <message>
            <source>The current status [Rebooting] does not support IP proxy operations.</source>
            <translation>当前状态[重启中]不支持IP代理操作。</translation>
        </message>
        <message>
            <source>The current status [Restoring] does not support IP proxy operations.</source>
            <translation>当前状态[恢复出厂中]不支持IP代理操作。</translation>
        </message>
        <message>
            <source>The current status [Replacing] does not support IP proxy operations.</source>
            <translation>当前状态[更换中]不支持IP代理操作。</translation>
        </message>
        <message>
            <source>The current status [Migrating] does not support IP proxy operations.</source>
            <translation>当前状态[迁移中]不支持IP代理操作。</translation>
        </message>
        <message>
            <source>The current status [Transferring] does not support IP proxy operations.</source>
            <translation>当前状态[转移中]不支持IP代理操作。</translation>
        </message>
        <message>
            <source>The current status [Idling] does not support IP proxy operations.</source>
            <translation>当前状态[闲置中]不支持IP代理操作。</translation>
        </message>
        <message>
            <source>The current status [Idled] does not support IP proxy operations.</source>
            <translation>当前状态[已闲置]不支持IP代理操作。</translation>
        </message>
        <message>
            <source>The current status [Recovering] does not support IP proxy operations.</source>
            <translation>当前状态[恢复使用中]不支持IP代理操作。</translation>
        </message>
        <message>
            <source>The current status [Abnormal] does not support IP proxy operations.</source>
            <translation>当前状态[异常]不支持IP代理操作。</translation>
        </message>
        <message>
            <source>Reboot failed</source>
            <translation>重启失败</translation>
        </message>
        <message>
            <source>Restore failed</source>
            <translation>恢复出厂失败</translation>
        </message>
        <message>
            <source>Replace failed</source>
            <translation>更换失败</translation>
        </message>
        <message>
            <source>Auto migarate failed</source>
            <translation>自动迁移失败</translation>
        </message>
        <message>
            <source>Transfer failed</source>
            <translation>转移失败</translation>
        </message>
        <message>
            <source>Directory not exist</source>
            <translation>目录不存在</translation>
        </message>
        <message>
            <source>Failed to save screenshot, please try again</source>
            <translation>保存截图失败，请重试</translation>
        </message>
        <message>
            <source>Screenshot failed, please try again</source>
            <translation>截图失败，请重试</translation>
        </message>
        <message>
            <source>You have devices expired in %1 Days, data will be deleted after expiration, please renewal devices to avoid that</source>
            <translation>您有设备将在%1天内到期，到期后数据将被删除，请及时续费以免数据丢失</translation>
        </message>
        <message>
            <source>Tips</source>
            <translation>提示</translation>
        </message>
        <message>
            <source>Renewal</source>
            <translation>续费</translation>
        </message>
    </context>
    <context>
        <name>DeviceMgtView</name>
        <message>
            <source>Loading</source>
            <translation>加载中</translation>
        </message>
        <message>
            <source>Reboot will kill all processes in phone, are you sure?</source>
            <translation>重启将结束云手机内的所有进程，确定要重启吗？</translation>
        </message>
        <message>
            <source>Restore will clean all data in phone, are you sure?</source>
            <translation>恢复出厂将清除云手机内的所有数据，确定要恢复吗？</translation>
        </message>
    </context>
    <context>
        <name>DeviceMgtViewModel</name>
        <message>
            <source>Please select at least one device</source>
            <translation>请至少选择一台设备</translation>
        </message>
        <message>
            <source>No usable device, please goto purchase page</source>
            <translation>暂无可用设备，请前往购买页面</translation>
        </message>
        <message>
            <source>Please select at least two device</source>
            <translation>请至少选择两台设备</translation>
        </message>
        <message>
            <source>Devices abnormal, please select at least two usable device</source>
            <translation>设备异常，请至少选择两台可用设备</translation>
        </message>
        <message>
            <source>Please wait patiently before performing the operation, ensuring that the interval between batch operations is at least %1 seconds</source>
            <translation>请耐心等待后再操作，批量操作的间隔至少为%1秒</translation>
        </message>
        <message>
            <source>Selected devices exceed number limit, maximum device count is %1</source>
            <translation>所选设备超出数量限制，最多可选%1台设备</translation>
        </message>
        <message>
            <source>Batch opening root function operation, please wait patiently for 30 seconds to complete the operation</source>
            <translation>正在批量开启root功能，请耐心等待30秒完成操作</translation>
        </message>
        <message>
            <source>Batch closing root function operation, please wait patiently for 30 seconds to complete the operation</source>
            <translation>正在批量关闭root功能，请耐心等待30秒完成操作</translation>
        </message>
        <message>
            <source>Sorry, the accredited device does not currently support the device replacement</source>
            <translation>抱歉，授权设备暂不支持更换设备</translation>
        </message>
        <message>
            <source>Devices abnormal, please select at least one usable device</source>
            <translation>设备异常，请至少选择一台可用设备</translation>
        </message>
        <message>
            <source>Sorry, the accredited device does not currently support file uploading functionality</source>
            <translation>抱歉，授权设备暂不支持文件上传功能</translation>
        </message>
        <message>
            <source>The number of selected devices has exceeded the maximum, and the synchronization operation cannot work well. A maximum of %1 devices are supported</source>
            <translation>所选设备数量已超出上限，同步操作无法正常进行。最多支持%1台设备</translation>
        </message>
        <message>
            <source>(maximum is %1)</source>
            <translation>（最多%1台）</translation>
        </message>
        <message>
            <source>After selecting two or more available devices%1, click on the window of any one of the selected devices to start the synchronization operation</source>
            <translation>选择两台或以上可用设备%1后，点击任一所选设备的窗口即可开始同步操作</translation>
        </message>
        <message>
            <source>Click on the window of any selected device to start the synchronization operation</source>
            <translation>点击任一所选设备的窗口即可开始同步操作</translation>
        </message>
        <message>
            <source>The device list could not be refreshed (%1). It shows what was loaded before.</source>
            <translation>设备列表刷新失败（%1），当前显示的是之前加载的内容。</translation>
        </message>
    </context>
    <context>
        <name>RemoteStorageModel</name>
        <message>
            <source>same file is uploading</source>
            <translation>同名文件正在上传</translation>
        </message>
        <message>
            <source>file don't exist</source>
            <translation>文件不存在</translation>
        </message>
        <message>
            <source>file size exceeds limit, maximum size is 2.3G</source>
            <translation>文件大小超出限制，最大为2.3G</translation>
        </message>
        <message>
            <source>upload cancelled</source>
            <translation>上传已取消</translation>
        </message>
    </context>
    <context>
        <name>InstallProgressWindow</name>
        <message>
            <source>Batch Install</source>
            <translation>批量安装</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>确定</translation>
        </message>
    </context>
    <context>
        <name>InstallItem</name>
        <message>
            <source>Device%1</source>
            <translation>设备%1</translation>
        </message>
        <message>
            <source>Installing</source>
            <translation>安装中</translation>
        </message>
        <message>
            <source>Install Success</source>
            <translation>安装成功</translation>
        </message>
        <message>
            <source>Install Fail</source>
            <translation>安装失败</translation>
        </message>
    </context>
    <context>
        <name>PushFilesProgressWindow</name>
        <message>
            <source>Batch Push</source>
            <translation>批量推送</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>确定</translation>
        </message>
    </context>
    <context>
        <name>PushFilesItem</name>
        <message>
            <source>Device%1</source>
            <translation>设备%1</translation>
        </message>
        <message>
            <source>Pushing</source>
            <translation>推送中</translation>
        </message>
        <message>
            <source>Push Success</source>
            <translation>推送成功</translation>
        </message>
        <message>
            <source>Push Fail</source>
            <translation>推送失败</translation>
        </message>
    </context>
    <context>
        <name>DeviceThumbnailView</name>
        <message>
            <source>There is no device available, please go to buy</source>
            <translation>暂无可用设备，请前往购买</translation>
        </message>
    </context>
    <context>
        <name>NewDeviceItem</name>
        <message>
            <source>Add new device</source>
            <translation>添加新设备</translation>
        </message>
    </context>
    <context>
        <name>FileItem</name>
        <message>
            <source>Upload Failed</source>
            <translation>上传失败</translation>
        </message>
        <message>
            <source>Reading</source>
            <translation>读取中</translation>
        </message>
        <message>
            <source>Reupload</source>
            <translation>重新上传</translation>
        </message>
        <message>
            <source>Cancel Upload</source>
            <translation>取消上传</translation>
        </message>
        <message>
            <source>Uploading
%1%</source>
            <translation>上传中
%1%</translation>
        </message>
        <message>
            <source>Syncing</source>
            <translation>同步中</translation>
        </message>
        <message>
            <source>FileName:%1
ApplicationName:%2
ApplicationSize:%3
PackageName:%4
VersionName:%5</source>
            <translation>文件名：%1
应用名称：%2
应用大小：%3
包名：%4
版本号：%5</translation>
        </message>
        <message>
            <source>FileName:%1
FileSize:%2
VideoDuration:%3</source>
            <translation>文件名：%1
文件大小：%2
视频时长：%3</translation>
        </message>
        <message>
            <source>FileName:%1
FileSize:%2</source>
            <translation>文件名：%1
文件大小：%2</translation>
        </message>
    </context>
    <context>
        <name>NewFileItem</name>
        <message>
            <source>Add new File</source>
            <translation>添加新文件</translation>
        </message>
    </context>
    <context>
        <name>FileList</name>
        <message>
            <source>Click  +  to upload local files to the cloud disk, and click [Application Installation] to install apk type files to the selected device</source>
            <translation>点击  +  将本地文件上传到云盘，点击【安装应用】可将apk类型文件安装到所选设备</translation>
        </message>
    </context>
    <context>
        <name>UploadWindow</name>
        <message>
            <source>Successfully uploaded files can be viewed under [File Management]/sdcard/Shared on any device</source>
            <translation>上传成功的文件可在任意设备的【文件管理】/sdcard/Shared 下查看</translation>
        </message>
        <message>
            <source>Batch Upload</source>
            <translation>批量上传</translation>
        </message>
        <message>
            <source>Remaining capacity: %1G</source>
            <translation>剩余容量：%1G</translation>
        </message>
        <message>
            <source>Delete Files</source>
            <translation>删除文件</translation>
        </message>
        <message>
            <source>Push Files</source>
            <translation>推送文件</translation>
        </message>
        <message>
            <source>Install APK</source>
            <translation>安装应用</translation>
        </message>
        <message>
            <source>Back</source>
            <translation>返回</translation>
        </message>
        <message>
            <source>Install</source>
            <translation>安装</translation>
        </message>
        <message>
            <source>Delete</source>
            <translation>删除</translation>
        </message>
        <message>
            <source>Push</source>
            <translation>推送</translation>
        </message>
        <message>
            <source>Click [Install] to install the app to the selected device</source>
            <translation>点击【安装】将应用安装到所选设备</translation>
        </message>
        <message>
            <source>The files in the cloud disk can be deleted, and the files in the device will also be cleaned up after deletion</source>
            <translation>可删除云盘中的文件，删除后设备中的文件也会被清理</translation>
        </message>
        <message>
            <source>Click [Push] to transfer the file to the specified cloud machine's download directory</source>
            <translation>点击【推送】将文件传输到所选云手机的下载目录</translation>
        </message>
        <message>
            <source>Select File</source>
            <translation>选择文件</translation>
        </message>
        <message>
            <source>same file exists on remote, overwrite it?</source>
            <translation>云盘中已有同名文件，是否覆盖？</translation>
        </message>
        <message>
            <source>are you sure cancel uploading?</source>
            <translation>确定取消上传吗？</translation>
        </message>
        <message>
            <source>please select apks to install</source>
            <translation>请选择要安装的应用</translation>
        </message>
        <message>
            <source>please select files to push</source>
            <translation>请选择要推送的文件</translation>
        </message>
        <message>
            <source>please select files to delete</source>
            <translation>请选择要删除的文件</translation>
        </message>
        <message>
            <source>deleted files can't be recover, are you sure?</source>
            <translation>删除的文件无法恢复，确定删除吗？</translation>
        </message>
    </context>
    <context>
        <name>UploadViewModel</name>
        <message>
            <source>File doesn't exist</source>
            <translation>文件不存在</translation>
        </message>
        <message>
            <source>No enough space, upload fail</source>
            <translation>空间不足，上传失败</translation>
        </message>
        <message>
            <source>File name is too long, please choose another file and try again</source>
            <translation>文件名过长，请选择其他文件后重试</translation>
        </message>
        <message>
            <source>A file of the same name is uploading, please wait until it ends</source>
            <translation>同名文件正在上传，请等待上传结束</translation>
        </message>
        <message>
            <source>Delete Files failed!</source>
            <translation>删除文件失败！</translation>
        </message>
        <message>
            <source>Install APKs failed!</source>
            <translation>安装应用失败！</translation>
        </message>
        <message>
            <source>Push Files failed!</source>
            <translation>推送文件失败！</translation>
        </message>
        <message>
            <source>file is uploading, close dialog would cancel it, are you sure?</source>
            <translation>文件正在上传，关闭窗口将取消上传，确定关闭吗？</translation>
        </message>
    </context>
    <context>
        <name>CloudPhoneWindow</name>
        <message>
            <source>The cloud phone&apos;s picture cannot be shown: a component of the program is missing. Please reinstall the program.</source>
            <translation>无法显示云手机画面：程序缺少组件，请重新安装程序。</translation>
        </message>
        <message>
            <source>Reboot will kill all processes in phone, are you sure?</source>
            <translation>重启将结束云手机内的所有进程，确定要重启吗？</translation>
        </message>
        <message>
            <source>The current cloud phone has not yet enabled IP proxy</source>
            <translation>当前云手机尚未开通IP代理</translation>
        </message>
        <message>
            <source>SD</source>
            <translation>标清</translation>
        </message>
        <message>
            <source>HD</source>
            <translation>高清</translation>
        </message>
        <message>
            <source>Paste</source>
            <translation>粘贴</translation>
        </message>
        <message>
            <source>Connection to the cloud phone lost, reconnecting...</source>
            <translation>与云手机的连接已断开，正在重连…</translation>
        </message>
        <message>
            <source>The connection to the cloud phone could not be restored. Close this window and open the device again.</source>
            <translation>无法恢复与云手机的连接，请关闭此窗口后重新打开设备。</translation>
        </message>
    </context>
    <context>
        <name>CloudPhoneViewModel</name>
        <message>
            <source>Error</source>
            <translation>错误</translation>
        </message>
        <message>
            <source>Tips</source>
            <translation>提示</translation>
        </message>
        <message>
            <source>Is it allowed to open the local microphone</source>
            <translation>是否允许打开本地麦克风</translation>
        </message>
        <message>
            <source>Is it allowed to open the local camera</source>
            <translation>是否允许打开本地摄像头</translation>
        </message>
        <message>
            <source>Failed to open the camera, please check the camera device, reopen the cloud phone window and try again</source>
            <translation>打开摄像头失败，请检查摄像头设备，重新打开云手机窗口后重试</translation>
        </message>
        <message>
            <source>Failed to close the camera, please check whether the camera device is normal</source>
            <translation>关闭摄像头失败，请检查摄像头设备是否正常</translation>
        </message>
        <message>
            <source>Failed to open the microphone, please check the recording device, reopen the cloud phone window and try again</source>
            <translation>打开麦克风失败，请检查录音设备，重新打开云手机窗口后重试</translation>
        </message>
        <message>
            <source>Failed to close the microphone, please check whether the recording device is normal</source>
            <translation>关闭麦克风失败，请检查录音设备是否正常</translation>
        </message>
        <message>
            <source>The current network condition is not good, and there may be lag in the cloud phone screen. This kind of situation does not affect the operation of applications inside the cloud phone. If you want smooth screen display, please try changing the network</source>
            <translation>当前网络状况不佳，云手机画面可能出现卡顿。这种情况不影响云手机内应用的运行。如需流畅的画面，请尝试更换网络</translation>
        </message>
        <message>
            <source>Device has expired</source>
            <translation>设备已到期</translation>
        </message>
        <message>
            <source>The device is about to expire, you can continue to use it after going to the purchase page for renewal</source>
            <translation>设备即将到期，前往购买页续费后可继续使用</translation>
        </message>
        <message>
            <source>Renewal</source>
            <translation>续费</translation>
        </message>
        <message>
            <source>Rebooting, need xx minutes</source>
            <translation>正在重启，需要几分钟</translation>
        </message>
        <message>
            <source>Set Video Quality Success</source>
            <translation>画质设置成功</translation>
        </message>
        <message>
            <source>Open Root Success</source>
            <translation>开启Root成功</translation>
        </message>
        <message>
            <source>Close Root Success</source>
            <translation>关闭Root成功</translation>
        </message>
        <message>
            <source>Too frequent operations, please try again later</source>
            <translation>操作过于频繁，请稍后再试</translation>
        </message>
        <message>
            <source>Screenshot saved successfully</source>
            <translation>截图保存成功</translation>
        </message>
        <message>
            <source>Screenshot service encountered a problem, please contact online customer service for resolution.</source>
            <translation>截图服务出现问题，请联系在线客服解决。</translation>
        </message>
        <message>
            <source>Failed to enable synchronization for the following devices, please try again
[Device List]
%1</source>
            <translation>以下设备开启同步失败，请重试
[设备列表]
%1</translation>
        </message>
        <message>
            <source>The connection to the cloud phone is back</source>
            <translation>与云手机的连接已恢复</translation>
        </message>
        <message>
            <source>Synchronous operation is off: the other devices no longer follow this one</source>
            <translation>同步操作已关闭：其他设备不再跟随此设备</translation>
        </message>
        <message>
            <source>Screenshot saved to %1. It is the device&apos;s full screen as the server takes it, at the device&apos;s own resolution.</source>
            <translation>截图已保存到 %1。截图为服务器截取的设备完整屏幕，采用设备自身的分辨率。</translation>
        </message>
    </context>
    <context>
        <name>TitleBar</name>
        <message>
            <source>Delay:%1ms</source>
            <translation>延迟:%1ms</translation>
        </message>
        <message>
            <source>Delay:%1</source>
            <translation>延迟:%1</translation>
        </message>
        <message>
            <source>Packet Loss:%1%</source>
            <translation>丢包率:%1%</translation>
        </message>
        <message>
            <source>Start Sync</source>
            <translation>开始同步</translation>
        </message>
        <message>
            <source>Stop Sync</source>
            <translation>停止同步</translation>
        </message>
    </context>
    <context>
        <name>PhoneCtrlBar</name>
        <message>
            <source>Reboot</source>
            <translation>重启</translation>
        </message>
        <message>
            <source>Volume+</source>
            <translation>音量+</translation>
        </message>
        <message>
            <source>Volume-</source>
            <translation>音量-</translation>
        </message>
        <message>
            <source>Root</source>
            <translation>Root</translation>
        </message>
        <message>
            <source>Quality</source>
            <translation>画质</translation>
        </message>
        <message>
            <source>Flash Phone</source>
            <translation>一键新机</translation>
        </message>
        <message>
            <source>Location</source>
            <translation>定位</translation>
        </message>
        <message>
            <source>Shake</source>
            <translation>摇一摇</translation>
        </message>
        <message>
            <source>Snapshot</source>
            <translation>截图</translation>
        </message>
        <message>
            <source>IPProxy</source>
            <translation>IP代理</translation>
        </message>
        <message>
            <source>Lock vertical</source>
            <translation>锁定竖屏</translation>
        </message>
        <message>
            <source>Lock horisontal</source>
            <translation>锁定横屏</translation>
        </message>
        <message>
            <source>ClipBoard</source>
            <translation>剪贴板</translation>
        </message>
    </context>
    <context>
        <name>PhoneBtnBox</name>
        <message>
            <source>Root</source>
            <translation>Root</translation>
        </message>
        <message>
            <source>Quality</source>
            <translation>画质</translation>
        </message>
        <message>
            <source>Flash Phone</source>
            <translation>一键新机</translation>
        </message>
        <message>
            <source>Location</source>
            <translation>定位</translation>
        </message>
        <message>
            <source>Shake</source>
            <translation>摇一摇</translation>
        </message>
        <message>
            <source>Snapshot</source>
            <translation>截图</translation>
        </message>
        <message>
            <source>IPProxy</source>
            <translation>IP代理</translation>
        </message>
        <message>
            <source>Lock vertical</source>
            <translation>锁定竖屏</translation>
        </message>
        <message>
            <source>Lock horisontal</source>
            <translation>锁定横屏</translation>
        </message>
        <message>
            <source>ClipBoard</source>
            <translation>剪贴板</translation>
        </message>
    </context>
    <context>
        <name>ClipBoardTitleBar</name>
        <message>
            <source>[Direct paste]
Paste the input content into the selected cloud phone.
[Sequence paste]
Please use the Enter key in the input box on the right to line break the content. When
 performing synchronous operations,
paste the first line of content into the cloud phone ranked first;
 paste the second line of content into the cloud phone ranked second; 
paste the third line of content into the cloud phone ranked third;
...
Similarly, the list goes on.
</source>
            <translation>【直接粘贴】
将输入的内容粘贴到所选的云手机中。
【按序粘贴】
请在右侧输入框中使用回车键对内容分行。
进行同步操作时，
第一行内容粘贴到排在第一位的云手机；
第二行内容粘贴到排在第二位的云手机；
第三行内容粘贴到排在第三位的云手机；
……
以此类推。
</translation>
        </message>
        <message>
            <source>ClipBoard(%1/%2)</source>
            <translation>剪贴板(%1/%2)</translation>
        </message>
    </context>
    <context>
        <name>HistoryClipBoard</name>
        <message>
            <source>%1: No content available</source>
            <translation>%1: 暂无内容</translation>
        </message>
        <message>
            <source>clear all &lt;u&gt;record&lt;/u&gt;</source>
            <translation>清空全部&lt;u&gt;记录&lt;/u&gt;</translation>
        </message>
        <message>
            <source>Direct paste</source>
            <translation>直接粘贴</translation>
        </message>
        <message>
            <source>The system will automatically paste all input into the cloud phone</source>
            <translation>系统将自动把全部输入内容粘贴到云手机中</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>确定</translation>
        </message>
        <message>
            <source>Sure</source>
            <translation>确认</translation>
        </message>
        <message>
            <source>Are you sure you want to clear the clipboard?</source>
            <translation>确定要清空剪贴板吗？</translation>
        </message>
    </context>
    <context>
        <name>SequenceClipBoard</name>
        <message>
            <source>num of cloud phone: %1</source>
            <translation>云手机数量：%1</translation>
        </message>
        <message>
            <source>Enter content into the field and press the Enter key to confirm.</source>
            <translation>在此输入内容，按回车键确认。</translation>
        </message>
        <message>
            <source>clear all &lt;u&gt;content&lt;/u&gt;</source>
            <translation>清空全部&lt;u&gt;内容&lt;/u&gt;</translation>
        </message>
        <message>
            <source>Sequential paste</source>
            <translation>按序粘贴</translation>
        </message>
        <message>
            <source>Direct paste</source>
            <translation>直接粘贴</translation>
        </message>
        <message>
            <source>current line num: %1</source>
            <translation>当前行数：%1</translation>
        </message>
        <message>
            <source>Sequence paste</source>
            <translation>按序粘贴</translation>
        </message>
        <message>
            <source>Based on the selected synchronization operation, the cloud phones' order on the client interface will determine the pasting sequence: the first line of content will be pasted into the cloud phone ranked first, the second line into the one ranked second, and so forth until all content is pasted.</source>
            <translation>根据所选的同步操作，粘贴顺序由云手机在客户端界面上的排列顺序决定：第一行内容粘贴到排在第一位的云手机，第二行粘贴到排在第二位的云手机，依此类推，直到全部内容粘贴完毕。</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>确定</translation>
        </message>
        <message>
            <source>The system will automatically paste all input into the cloud phone</source>
            <translation>系统将自动把全部输入内容粘贴到云手机中</translation>
        </message>
        <message>
            <source>Sure</source>
            <translation>确认</translation>
        </message>
        <message>
            <source>Are you sure you want to clear all entered content?</source>
            <translation>确定要清空全部已输入的内容吗？</translation>
        </message>
    </context>
    <context>
        <name>LocationDialog</name>
        <message>
            <source>Virtual location</source>
            <translation>虚拟定位</translation>
        </message>
        <message>
            <source>Please enter virtual location information</source>
            <translation>请输入虚拟定位信息</translation>
        </message>
        <message>
            <source>Search</source>
            <translation>搜索</translation>
        </message>
        <message>
            <source>The map could not be loaded. Enter coordinates as "longitude, latitude" or search for a city.</source>
            <translation>地图加载失败。可输入经纬度（经度, 纬度）或搜索城市。</translation>
        </message>
    </context>
    <context>
        <name>LocationListDialog</name>
        <message>
            <source>The relevant place is not found, please search again.</source>
            <translation>未找到相关地点，请重新搜索。</translation>
        </message>
    </context>
    <context>
        <name>LocationSaveDialog</name>
        <message>
            <source>Set this position as a system virtual location?</source>
            <translation>是否将此位置设为系统虚拟定位？</translation>
        </message>
        <message>
            <source>Back</source>
            <translation>返回</translation>
        </message>
        <message>
            <source>Set up</source>
            <translation>设置</translation>
        </message>
        <message>
            <source>Set up success</source>
            <translation>设置成功</translation>
        </message>
    </context>
    <context>
        <name>IpAgentOpViewModel</name>
        <message>
            <source>Error</source>
            <translation>错误</translation>
        </message>
        <message>
            <source>The current device has not purchased IP proxy. Please purchase and try again</source>
            <translation>当前设备未购买IP代理，请购买后重试</translation>
        </message>
        <message>
            <source>The IP proxy for this device has expired. Please purchase again.</source>
            <translation>该设备的IP代理已过期，请重新购买。</translation>
        </message>
        <message>
            <source>Failed to start IP proxy. Please try again later.</source>
            <translation>开启IP代理失败，请稍后重试。</translation>
        </message>
        <message>
            <source>Failed to stop IP proxy. Please try again later.</source>
            <translation>关闭IP代理失败，请稍后重试。</translation>
        </message>
        <message>
            <source>Failed to change IP address. Please try again later.</source>
            <translation>更换IP地址失败，请稍后重试。</translation>
        </message>
        <message>
            <source>Your IP proxy has been changed</source>
            <translation>您的IP代理已更换</translation>
        </message>
    </context>
    <context>
        <name>IpAgentOpWindow</name>
        <message>
            <source>IP Agent</source>
            <translation>IP代理</translation>
        </message>
        <message>
            <source>close ip agent</source>
            <translation>关闭IP代理</translation>
        </message>
        <message>
            <source>open ip agent</source>
            <translation>开启IP代理</translation>
        </message>
        <message>
            <source>IP agent state</source>
            <translation>IP代理状态</translation>
        </message>
        <message>
            <source>agent on</source>
            <translation>已开启代理</translation>
        </message>
        <message>
            <source>agent off</source>
            <translation>未开启代理</translation>
        </message>
        <message>
            <source>select all</source>
            <translation>全选</translation>
        </message>
        <message>
            <source>switch IP</source>
            <translation>更换IP</translation>
        </message>
        <message>
            <source>&lt;font color=#8E8E93 font-size=12px&gt;selected devices &lt;/font&gt;</source>
            <translation>&lt;font color=#8E8E93 font-size=12px&gt;已选设备 &lt;/font&gt;</translation>
        </message>
        <message>
            <source>My Devices</source>
            <translation>我的设备</translation>
        </message>
    </context>
    <context>
        <name>IpAgentDeviceWigItem</name>
        <message>
            <source>IP proxy enabled</source>
            <translation>IP代理已开启</translation>
        </message>
        <message>
            <source>IP agent Remaining time</source>
            <translation>IP代理剩余时间</translation>
        </message>
        <message>
            <source>Not enabled IP proxy</source>
            <translation>未开通IP代理</translation>
        </message>
        <message>
            <source>Current device IP:</source>
            <translation>当前设备IP：</translation>
        </message>
    </context>
    <context>
        <name>IpAgentPurchaseViewModel</name>
        <message>
            <source>get service list failed!</source>
            <translation>获取服务列表失败！</translation>
        </message>
        <message>
            <source>get recharges list failed!</source>
            <translation>获取套餐列表失败！</translation>
        </message>
        <message>
            <source>The selected IP proxy package has a validity period that is longer than the remaining validity period of the device. Once purchased, the IP proxy package will be bound to the cloud phone and will expire with the cloud phone. The remaining duration of the package will not be refunded.</source>
            <translation>所选IP代理套餐的有效期长于设备的剩余有效期。购买后，IP代理套餐将与云手机绑定，并随云手机一同到期，套餐剩余时长不予退还。</translation>
        </message>
        <message>
            <source>Are you sure you want to confirm the purchase of this package?</source>
            <translation>确定要购买该套餐吗？</translation>
        </message>
        <message>
            <source>Buy</source>
            <translation>购买</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>取消</translation>
        </message>
        <message>
            <source>When enabling the proxy service on the cloud phone, there will be a brief interruption of the network.</source>
            <translation>云手机开启代理服务时，网络会短暂中断。</translation>
        </message>
        <message>
            <source>Whether to enable IP proxy</source>
            <translation>是否开启IP代理</translation>
        </message>
        <message>
            <source>Activate now</source>
            <translation>立即开启</translation>
        </message>
        <message>
            <source>Later please</source>
            <translation>稍后再说</translation>
        </message>
        <message>
            <source>open success</source>
            <translation>开启成功</translation>
        </message>
        <message>
            <source>Error</source>
            <translation>错误</translation>
        </message>
    </context>
    <context>
        <name>IpAgentPriceView</name>
        <message>
            <source>Tips: This product does not support refunds. The purchase means that the product meets your requirements, and the resulting losses shall be borne by yourself.</source>
            <translation>提示：本产品不支持退款，购买即表示产品符合您的需求，由此产生的损失由您自行承担。</translation>
        </message>
        <message>
            <source>device count:</source>
            <translation>设备数量：</translation>
        </message>
        <message>
            <source>total:</source>
            <translation>合计：</translation>
        </message>
        <message>
            <source>Pay</source>
            <translation>支付</translation>
        </message>
    </context>
    <context>
        <name>IpAgent::IpAgentPurchaseView</name>
        <message>
            <source>Choose expansion services</source>
            <translation>选择扩展服务</translation>
        </message>
        <message>
            <source>Back</source>
            <translation>返回</translation>
        </message>
        <message>
            <source>&lt;font font-size=12px; color=#48484A&gt;Service Specific Details:&lt;/font&gt;&lt;font font-size=12px; color=#8E8E93&gt;%1&lt;/font&gt;</source>
            <translation>&lt;font font-size=12px; color=#48484A&gt;服务详情：&lt;/font&gt;&lt;font font-size=12px; color=#8E8E93&gt;%1&lt;/font&gt;</translation>
        </message>
        <message>
            <source>Package</source>
            <translation>套餐</translation>
        </message>
        <message>
            <source>Loading</source>
            <translation>加载中</translation>
        </message>
    </context>
    <context>
        <name>IpAgent::IpAgentPackageItem</name>
        <message>
            <source> Hours</source>
            <translation>小时</translation>
        </message>
        <message>
            <source> Days</source>
            <translation>天</translation>
        </message>
        <message>
            <source>%1 days valid</source>
            <translation>%1天有效</translation>
        </message>
        <message>
            <source>Yuan/Hour</source>
            <translation>元/小时</translation>
        </message>
        <message>
            <source>Yuan/Day</source>
            <translation>元/天</translation>
        </message>
    </context>
    <context>
        <name>IpAgent::PaymentDialog</name>
        <message>
            <source>Support</source>
            <translation>支持</translation>
        </message>
        <message>
            <source>Paying...</source>
            <translation>支付中...</translation>
        </message>
        <message>
            <source>Order Has Paid Success</source>
            <translation>订单支付成功</translation>
        </message>
        <message>
            <source>You Can manage Devices In Device Manager Page</source>
            <translation>您可以在设备管理页面管理设备</translation>
        </message>
        <message>
            <source>Order Has Paid Failed</source>
            <translation>订单支付失败</translation>
        </message>
        <message>
            <source>You Can Regenerate Order In Payment Page</source>
            <translation>您可以在购买页面重新生成订单</translation>
        </message>
        <message>
            <source>Back</source>
            <translation>返回</translation>
        </message>
        <message>
            <source>Please scan QrCode to pay, will expired in %1s</source>
            <translation>请扫码支付，%1秒后过期</translation>
        </message>
        <message>
            <source>Qrcode has expired! Please back to regenerate order</source>
            <translation>二维码已过期！请返回重新生成订单</translation>
        </message>
    </context>
    <context>
        <name>IpAgentDeviceView</name>
        <message>
            <source>choose device</source>
            <translation>选择设备</translation>
        </message>
    </context>
    <context>
        <name>IpAgentDeviceListView</name>
        <message>
            <source>My Devices</source>
            <translation>我的设备</translation>
        </message>
    </context>
    <context>
        <name>IpAgentDeviceGroupList</name>
        <message>
            <source>No usable devices</source>
            <translation>暂无可用设备</translation>
        </message>
    </context>
    <context>
        <name>IpAgentDeviceGroupListHeader</name>
        <message>
            <source>%1(%2)</source>
            <translation>%1(%2)</translation>
        </message>
    </context>
    <context>
        <name>IpAgentDeviceItem</name>
        <message>
            <source>cloud phone left time</source>
            <translation>云手机剩余时间</translation>
        </message>
        <message>
            <source>Not enabled IP proxy</source>
            <translation>未开通IP代理</translation>
        </message>
        <message>
            <source>IP agent Remaining time</source>
            <translation>IP代理剩余时间</translation>
        </message>
    </context>
    <context>
        <name>PaymentRenewalDeviceListView</name>
        <message>
            <source>My Devices</source>
            <translation>我的设备</translation>
        </message>
    </context>
    <context>
        <name>PaymentRenewalDeviceGroupList</name>
        <message>
            <source>No usable devices</source>
            <translation>暂无可用设备</translation>
        </message>
    </context>
    <context>
        <name>UpgradeWindow</name>
        <message>
            <source>Upgrade</source>
            <translation>升级</translation>
        </message>
        <message>
            <source>Skip</source>
            <translation>跳过</translation>
        </message>
        <message>
            <source>Upgrade now</source>
            <translation>立即升级</translation>
        </message>
        <message>
            <source>New version: %1</source>
            <translation>新版本：%1</translation>
        </message>
    </context>
    <context>
        <name>UpgradeDownloadWindow</name>
        <message>
            <source>Download progress</source>
            <translation>下载进度</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>确定</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>取消</translation>
        </message>
        <message>
            <source>Install</source>
            <translation>安装</translation>
        </message>
        <message>
            <source>Retry</source>
            <translation>重试</translation>
        </message>
        <message>
            <source>Upgrade Failed</source>
            <translation>升级失败</translation>
        </message>
        <message>
            <source>Installing the upgrade...</source>
            <translation>正在安装升级...</translation>
        </message>
    </context>
    <context>
        <name>Payment::PaymentView</name>
        <message>
            <source>Buy Cloud Phone</source>
            <translation>购买云手机</translation>
        </message>
        <message>
            <source>Renewal Cloud Phone</source>
            <translation>续费云手机</translation>
        </message>
        <message>
            <source>Tips: This product does not support refunds. The purchase means that the product meets your requirements, and the resulting losses shall be borne by yourself.</source>
            <translation>温馨提示：本产品不支持退款，购买即表示产品符合您的需求，由此产生的损失由您自行承担。</translation>
        </message>
        <message>
            <source>Click to retry</source>
            <translation>点击重试</translation>
        </message>
        <message>
            <source>Please choose a device type and a package first</source>
            <translation>请先选择机型和套餐</translation>
        </message>
        <message>
            <source>Pay</source>
            <translation>支付</translation>
        </message>
        <message>
            <source>Number of devices purchased:</source>
            <translation>购买数量：</translation>
        </message>
        <message>
            <source>Number of devices to renewal: </source>
            <translation>续费设备数量：</translation>
        </message>
        <message>
            <source>Package</source>
            <translation>套餐</translation>
        </message>
        <message>
            <source>The product need at least purchase %1</source>
            <translation>该商品至少需购买%1台</translation>
        </message>
        <message>
            <source>The quantity has reached the maximum number of purchase</source>
            <translation>已达到最大购买数量</translation>
        </message>
        <message>
            <source>The quantity has reached the maximum number in stock</source>
            <translation>已达到最大库存数量</translation>
        </message>
        <message>
            <source>Recharge list has been updated, please place your order again</source>
            <translation>套餐列表已更新，请重新下单</translation>
        </message>
        <message>
            <source>Loading</source>
            <translation>加载中</translation>
        </message>
    </context>
    <context>
        <name>Payment::VipPackageItem</name>
        <message>
            <source> Hours</source>
            <translation>小时</translation>
        </message>
        <message>
            <source> Days</source>
            <translation>天</translation>
        </message>
        <message>
            <source>%1 days valid</source>
            <translation>有效期%1天</translation>
        </message>
        <message>
            <source>Yuan/Hour</source>
            <translation>元/小时</translation>
        </message>
        <message>
            <source>Yuan/Day</source>
            <translation>元/天</translation>
        </message>
    </context>
    <context>
        <name>Payment::CouponWidget</name>
        <message>
            <source>no available coupons at the moment</source>
            <translation>暂无可用优惠券</translation>
        </message>
        <message>
            <source>selected coupon</source>
            <translation>已选优惠券</translation>
        </message>
    </context>
    <context>
        <name>Payment::PaymentRenewalDeviceView</name>
        <message>
            <source>choose device</source>
            <translation>选择设备</translation>
        </message>
    </context>
    <context>
        <name>PaymentViewModel</name>
        <message>
            <source>No server can take new devices now, please try again later</source>
            <translation>暂无可用服务器，请稍后再试</translation>
        </message>
        <message>
            <source>The network test failed, please try again</source>
            <translation>网络测速失败，请重试</translation>
        </message>
    </context>
    <context>
        <name>CouponItem</name>
        <message>
            <source>group purchase</source>
            <translation>多台优惠</translation>
        </message>
        <message>
            <source>first purchase</source>
            <translation>首购优惠</translation>
        </message>
        <message>
            <source>coupon purchase</source>
            <translation>优惠券</translation>
        </message>
    </context>
    <context>
        <name>CouponsDialog</name>
        <message>
            <source>Choose a coupon</source>
            <translation>选择优惠券</translation>
        </message>
        <message>
            <source>No coupons available at the moment</source>
            <translation>暂无可用优惠券</translation>
        </message>
        <message>
            <source>Ok</source>
            <translation>确定</translation>
        </message>
    </context>
    <context>
        <name>CouponsPromptDialog</name>
        <message>
            <source>Congratulations, you have obtained a coupon</source>
            <translation>恭喜您获得优惠券</translation>
        </message>
        <message>
            <source>Your coupon is about to expire</source>
            <translation>您的优惠券即将过期</translation>
        </message>
        <message>
            <source>No coupons available at the moment</source>
            <translation>暂无可用优惠券</translation>
        </message>
    </context>
    <context>
        <name>RedeemCodeTextEdit</name>
        <message>
            <source>Please input redeem code</source>
            <translation>请输入兑换码</translation>
        </message>
    </context>
    <context>
        <name>RedeemCenterWindow</name>
        <message>
            <source>Redeem Center</source>
            <translation>兑换中心</translation>
        </message>
        <message>
            <source>Add Devices</source>
            <translation>新增设备</translation>
        </message>
        <message>
            <source>Renewal Devices</source>
            <translation>续费设备</translation>
        </message>
        <message>
            <source>Redemption Record</source>
            <translation>兑换记录</translation>
        </message>
    </context>
    <context>
        <name>RedeemCenterRedeemRecordView</name>
        <message>
            <source>No Redeem Records</source>
            <translation>暂无兑换记录</translation>
        </message>
        <message>
            <source>Loading</source>
            <translation>加载中</translation>
        </message>
    </context>
    <context>
        <name>RedeemRecordItem</name>
        <message>
            <source>Redeem Code:</source>
            <translation>兑换码：</translation>
        </message>
        <message>
            <source>Redeem Device:</source>
            <translation>兑换设备：</translation>
        </message>
        <message>
            <source>Redeem Time:</source>
            <translation>兑换时间：</translation>
        </message>
    </context>
    <context>
        <name>RedeemCenterRedeemRecordViewModel</name>
        <message>
            <source>%1 %2Days</source>
            <translation>%1 %2天</translation>
        </message>
    </context>
    <context>
        <name>RedeemCodeDisplayViewModel</name>
        <message>
            <source>%1-%2 days</source>
            <translation>%1-%2天</translation>
        </message>
        <message>
            <source>After leaving this page, you will not be able to check the redemption code. Have you copied it?</source>
            <translation>离开此页面后将无法再查看兑换码，您是否已复制？</translation>
        </message>
    </context>
    <context>
        <name>RedeemCodeDisplayWindow</name>
        <message>
            <source>Purchase Success</source>
            <translation>购买成功</translation>
        </message>
        <message>
            <source>The redemption code you purchased is as follows, &lt;font color=#D43131&gt;please copy and save it yourself, you will not be able to check after leaving this page&lt;/font&gt;</source>
            <translation>您购买的兑换码如下，&lt;font color=#D43131&gt;请自行复制保存，离开此页面后将无法查看&lt;/font&gt;</translation>
        </message>
        <message>
            <source>The above redemption code can be used for redemption:&lt;font color=#6D52F7&gt;%1&lt;/font&gt;&lt;br&gt;Valid until:&lt;font color=#6D52F7&gt;%2&lt;/font&gt; Please use it before the validity period</source>
            <translation>以上兑换码可用于兑换：&lt;font color=#6D52F7&gt;%1&lt;/font&gt;&lt;br&gt;有效期至：&lt;font color=#6D52F7&gt;%2&lt;/font&gt; 请在有效期内使用</translation>
        </message>
        <message>
            <source>one-click copy</source>
            <translation>一键复制</translation>
        </message>
        <message>
            <source>Copy success</source>
            <translation>复制成功</translation>
        </message>
    </context>
    <context>
        <name>RedeemCenterAddNewView</name>
        <message>
            <source>Note:&lt;br&gt;Multiple redemption codes are supported at the same time (up to %1)&lt;br&gt;</source>
            <translation>注意：&lt;br&gt;支持同时兑换多个兑换码（最多%1个）&lt;br&gt;</translation>
        </message>
        <message>
            <source>Enter a redemption code in one line, press Enter to change the line&lt;br&gt;</source>
            <translation>一行输入一个兑换码，按回车键换行&lt;br&gt;</translation>
        </message>
        <message>
            <source>There cannot be special characters such as spaces in the redemption code&lt;br&gt;</source>
            <translation>兑换码中不能有空格等特殊字符&lt;br&gt;</translation>
        </message>
        <message>
            <source>&lt;font color=#D43030&gt;When redeeming in batches, it must be the redemption code of the same model&lt;/font&gt;&lt;br&gt;</source>
            <translation>&lt;font color=#D43030&gt;批量兑换时，必须是同一机型的兑换码&lt;/font&gt;&lt;br&gt;</translation>
        </message>
        <message>
            <source>&lt;br&gt;&lt;font color=#D43030&gt;After clicking Confirm, the redemption code that has been verified as invalid will be marked in red (invalid means that the redemption code format is incorrect or has expired)&lt;/font&gt;</source>
            <translation>&lt;br&gt;&lt;font color=#D43030&gt;点击确定后，经校验无效的兑换码将标红显示（无效指兑换码格式错误或已过期）&lt;/font&gt;</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>确定</translation>
        </message>
        <message>
            <source>Please input redeem code</source>
            <translation>请输入兑换码</translation>
        </message>
        <message>
            <source>Loading</source>
            <translation>加载中</translation>
        </message>
    </context>
    <context>
        <name>RedeemCenterAddNewViewModel</name>
        <message>
            <source>Speed test failed</source>
            <translation>测速失败</translation>
        </message>
    </context>
    <context>
        <name>RedeemCenterRenewalInputRedeemCodeView</name>
        <message>
            <source>Selected Device:%1 - Selected Count:%2</source>
            <translation>已选设备：%1 - 已选数量：%2</translation>
        </message>
        <message>
            <source>Note:&lt;br&gt;Multiple redemption codes are supported at the same time (up to %1)&lt;br&gt;</source>
            <translation>注意：&lt;br&gt;支持同时兑换多个兑换码（最多%1个）&lt;br&gt;</translation>
        </message>
        <message>
            <source>Enter a redemption code in one line, press Enter to change the line&lt;br&gt;</source>
            <translation>一行输入一个兑换码，按回车键换行&lt;br&gt;</translation>
        </message>
        <message>
            <source>There cannot be special characters such as spaces in the redemption code&lt;br&gt;</source>
            <translation>兑换码中不能有空格等特殊字符&lt;br&gt;</translation>
        </message>
        <message>
            <source>&lt;font color=#D43030&gt;All redemption codes must match the model type&lt;/font&gt;&lt;br&gt;</source>
            <translation>&lt;font color=#D43030&gt;所有兑换码必须与机型相符&lt;/font&gt;&lt;br&gt;</translation>
        </message>
        <message>
            <source>&lt;font color=#D43030&gt;The number of redemption codes must match the number of selected units&lt;/font&gt;&lt;br&gt;</source>
            <translation>&lt;font color=#D43030&gt;兑换码数量必须与所选设备数量一致&lt;/font&gt;&lt;br&gt;</translation>
        </message>
        <message>
            <source>&lt;font color=#D43030&gt;Redemption codes can be redeemed for the same number of days&lt;/font&gt;&lt;br&gt;</source>
            <translation>&lt;font color=#D43030&gt;兑换码须为相同天数&lt;/font&gt;&lt;br&gt;</translation>
        </message>
        <message>
            <source>&lt;br&gt;&lt;font color=#D43030&gt;After clicking Confirm, the redemption code that has been verified as invalid will be marked in red (invalid means that the redemption code format is incorrect or has expired)&lt;/font&gt;</source>
            <translation>&lt;br&gt;&lt;font color=#D43030&gt;点击确定后，经校验无效的兑换码将标红显示（无效指兑换码格式错误或已过期）&lt;/font&gt;</translation>
        </message>
        <message>
            <source>Back</source>
            <translation>上一步</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>确定</translation>
        </message>
        <message>
            <source>Please input redeem code</source>
            <translation>请输入兑换码</translation>
        </message>
        <message>
            <source>Loading</source>
            <translation>加载中</translation>
        </message>
    </context>
    <context>
        <name>RedeemCenterRenewalInputRedeemCodeViewModel</name>
        <message>
            <source>Some of the selected devices have expired, please go back to the previous step to select again</source>
            <translation>部分所选设备已到期，请返回上一步重新选择</translation>
        </message>
    </context>
    <context>
        <name>RedeemCenterRenewalSelectDeviceView</name>
        <message>
            <source>Next Step</source>
            <translation>下一步</translation>
        </message>
        <message>
            <source>Please select device type to renewal:</source>
            <translation>请选择要续费的设备类型：</translation>
        </message>
        <message>
            <source>Please select device group:</source>
            <translation>请选择设备分组：</translation>
        </message>
        <message>
            <source>My Devices</source>
            <translation>我的设备</translation>
        </message>
        <message>
            <source>Days Remaining (&lt;=)</source>
            <translation>剩余天数（&lt;=）</translation>
        </message>
        <message>
            <source>Maximum Device Limit (&lt;=)</source>
            <translation>最多设备数（&lt;=）</translation>
        </message>
        <message>
            <source>Batch renewal operations are capped at a maximum of 100 devices per transaction.</source>
            <translation>批量续费每次最多100台设备。</translation>
        </message>
        <message>
            <source>Please select devices to renewal:</source>
            <translation>请选择要续费的设备：</translation>
        </message>
        <message>
            <source>Select All</source>
            <translation>全选</translation>
        </message>
        <message>
            <source>Devices in selection: %1</source>
            <translation>已选设备：%1</translation>
        </message>
        <message>
            <source>Loading</source>
            <translation>加载中</translation>
        </message>
        <message>
            <source>No Devices</source>
            <translation>暂无设备</translation>
        </message>
    </context>
    <context>
        <name>RedeemCenterRenewalSelectDeviceViewModel</name>
        <message>
            <source>Please select the device first</source>
            <translation>请先选择设备</translation>
        </message>
        <message>
            <source>Up to %1 devices can be selected</source>
            <translation>最多可选择%1台设备</translation>
        </message>
    </context>
    <context>
        <name>DeviceTransferWindow</name>
        <message>
            <source>Device Transfer</source>
            <translation>设备转移</translation>
        </message>
        <message>
            <source>Start Transfer</source>
            <translation>开始转移</translation>
        </message>
        <message>
            <source>Transfer Record</source>
            <translation>转移记录</translation>
        </message>
        <message>
            <source>Next Step</source>
            <translation>下一步</translation>
        </message>
        <message>
            <source>Receiver</source>
            <translation>接收账号</translation>
        </message>
        <message>
            <source>Device Transfer Rule</source>
            <translation>设备转移规则</translation>
        </message>
        <message>
            <source>Transfer Devices</source>
            <translation>转移设备</translation>
        </message>
        <message>
            <source>Devices Number:%1</source>
            <translation>设备数量：%1</translation>
        </message>
        <message>
            <source>Security verification</source>
            <translation>安全验证</translation>
        </message>
        <message>
            <source>You are transferring the device. To confirm that it is your own operation, please complete the security verification</source>
            <translation>您正在转移设备，为确认是您本人操作，请完成安全验证</translation>
        </message>
        <message>
            <source>Phonenumber</source>
            <translation>手机号</translation>
        </message>
        <message>
            <source>Captcha</source>
            <translation>验证码</translation>
        </message>
        <message>
            <source>Get Captcha</source>
            <translation>获取验证码</translation>
        </message>
        <message>
            <source>retry in %1s</source>
            <translation>%1秒后重试</translation>
        </message>
        <message>
            <source>Previous Step</source>
            <translation>上一步</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>确定</translation>
        </message>
    </context>
    <context>
        <name>DeviceTransferViewModel</name>
        <message>
            <source>Please select at least one device</source>
            <translation>请至少选择一台设备</translation>
        </message>
        <message>
            <source>Please enter a valid phone number</source>
            <translation>请输入有效的手机号</translation>
        </message>
        <message>
            <source>Please input sms code</source>
            <translation>请输入短信验证码</translation>
        </message>
        <message>
            <source>The transfer was successful, you can check the details in the transfer history</source>
            <translation>转移成功，您可以在转移记录中查看详情</translation>
        </message>
    </context>
    <context>
        <name>TransferDeviceList</name>
        <message>
            <source>No Devices</source>
            <translation>暂无设备</translation>
        </message>
        <message>
            <source>Select All</source>
            <translation>全选</translation>
        </message>
    </context>
    <context>
        <name>RecordList</name>
        <message>
            <source>No transfer record</source>
            <translation>暂无转移记录</translation>
        </message>
    </context>
    <context>
        <name>RecordItem</name>
        <message>
            <source>Transfer %1 Devices</source>
            <translation>转移%1台设备</translation>
        </message>
        <message>
            <source>Detail</source>
            <translation>详情</translation>
        </message>
        <message>
            <source>Record ID:%1</source>
            <translation>记录ID：%1</translation>
        </message>
        <message>
            <source>Receiver:%1</source>
            <translation>接收账号：%1</translation>
        </message>
        <message>
            <source>Model ID:%1    Remain Time:%2</source>
            <translation>机型ID：%1    剩余时长：%2</translation>
        </message>
    </context>
    <context>
        <name>DeviceAccreditWindow</name>
        <message>
            <source>Device Accredit</source>
            <translation>设备授权</translation>
        </message>
        <message>
            <source>Start Accredit</source>
            <translation>开始授权</translation>
        </message>
        <message>
            <source>Accredit Management</source>
            <translation>授权管理</translation>
        </message>
        <message>
            <source>Next Step</source>
            <translation>下一步</translation>
        </message>
        <message>
            <source>Accredit Receiver</source>
            <translation>授权对象</translation>
        </message>
        <message>
            <source>Accredit Time</source>
            <translation>授权时长</translation>
        </message>
        <message>
            <source>Hour</source>
            <translation>小时</translation>
        </message>
        <message>
            <source>Device Accredit Rule</source>
            <translation>设备授权规则</translation>
        </message>
        <message>
            <source>Accredit Devices</source>
            <translation>授权设备</translation>
        </message>
        <message>
            <source>Devices Number:%1</source>
            <translation>设备数量：%1</translation>
        </message>
        <message>
            <source>Accredit</source>
            <translation>我的授权</translation>
        </message>
        <message>
            <source>Accredited</source>
            <translation>被授权</translation>
        </message>
        <message>
            <source>Back</source>
            <translation>返回</translation>
        </message>
        <message>
            <source>Security verification</source>
            <translation>安全验证</translation>
        </message>
        <message>
            <source>You are accrediting the device. To confirm that it is your own operation, please complete the security verification</source>
            <translation>您正在授权设备，为确认是您本人操作，请完成安全验证</translation>
        </message>
        <message>
            <source>Phonenumber</source>
            <translation>手机号</translation>
        </message>
        <message>
            <source>Captcha</source>
            <translation>验证码</translation>
        </message>
        <message>
            <source>Get Captcha</source>
            <translation>获取验证码</translation>
        </message>
        <message>
            <source>retry in %1s</source>
            <translation>%1秒后重试</translation>
        </message>
        <message>
            <source>Previous Step</source>
            <translation>上一步</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>确定</translation>
        </message>
    </context>
    <context>
        <name>DeviceAccreditViewModel</name>
        <message>
            <source>Please select at least one device</source>
            <translation>请至少选择一台设备</translation>
        </message>
        <message>
            <source>Please enter a valid phone number</source>
            <translation>请输入有效的手机号</translation>
        </message>
        <message>
            <source>Please enter a valid accredited time</source>
            <translation>请输入有效的授权时长</translation>
        </message>
        <message>
            <source>Please input sms code</source>
            <translation>请输入短信验证码</translation>
        </message>
        <message>
            <source>The accredit was successful, you can check the details in the accredit management</source>
            <translation>授权成功，您可以在授权管理中查看详情</translation>
        </message>
        <message>
            <source>Cancel accredit success</source>
            <translation>取消授权成功</translation>
        </message>
    </context>
    <context>
        <name>AccreditDeviceList</name>
        <message>
            <source>No Devices</source>
            <translation>暂无设备</translation>
        </message>
        <message>
            <source>Select All</source>
            <translation>全选</translation>
        </message>
    </context>
    <context>
        <name>AccreditOrderRecordList</name>
        <message>
            <source>No accredit record</source>
            <translation>暂无授权记录</translation>
        </message>
    </context>
    <context>
        <name>AccreditDeviceRecordList</name>
        <message>
            <source>No accredit record</source>
            <translation>暂无授权记录</translation>
        </message>
    </context>
    <context>
        <name>AccreditOrderRecordItem</name>
        <message>
            <source>Order Number:%1</source>
            <translation>订单号：%1</translation>
        </message>
        <message>
            <source>Detail</source>
            <translation>详情</translation>
        </message>
        <message>
            <source>Accredit %1 Devices</source>
            <translation>授权%1台设备</translation>
        </message>
        <message>
            <source>Accredited %1 Devices</source>
            <translation>被授权%1台设备</translation>
        </message>
        <message>
            <source>Cancel order</source>
            <translation>取消订单</translation>
        </message>
    </context>
    <context>
        <name>AccreditDeviceRecordItem</name>
        <message>
            <source>Canceled</source>
            <translation>已取消</translation>
        </message>
        <message>
            <source>Accrediting</source>
            <translation>授权中</translation>
        </message>
        <message>
            <source>Cancel Accredit</source>
            <translation>取消授权</translation>
        </message>
        <message>
            <source>Left Time %1</source>
            <translation>剩余时长 %1</translation>
        </message>
        <message>
            <source>yyyy year MM month dd day hh:mm:ss</source>
            <translation>yyyy年MM月dd日 hh:mm:ss</translation>
        </message>
    </context>
    <context>
        <name>AccreditOrderInfoItem</name>
        <message>
            <source>Order Number</source>
            <translation>订单号</translation>
        </message>
        <message>
            <source>Accredit Device Number</source>
            <translation>授权设备数</translation>
        </message>
        <message>
            <source>%1 Devices</source>
            <translation>%1台</translation>
        </message>
        <message>
            <source>Accredit Start Time</source>
            <translation>授权开始时间</translation>
        </message>
        <message>
            <source>Accredit End Time</source>
            <translation>授权结束时间</translation>
        </message>
        <message>
            <source>Accredit Phone</source>
            <translation>授权账号</translation>
        </message>
        <message>
            <source>Accredited Phone</source>
            <translation>被授权账号</translation>
        </message>
        <message>
            <source>yyyy year MM month dd day hh:mm:ss</source>
            <translation>yyyy年MM月dd日 hh:mm:ss</translation>
        </message>
    </context>
    <context>
        <name>DeviceReplacementReplaceRecordView</name>
        <message>
            <source>Loading</source>
            <translation>加载中</translation>
        </message>
        <message>
            <source>No Replace Records</source>
            <translation>暂无更换记录</translation>
        </message>
    </context>
    <context>
        <name>ReplaceRecordItem</name>
        <message>
            <source>Replace Device:</source>
            <translation>更换设备：</translation>
        </message>
        <message>
            <source>Replace Time:</source>
            <translation>更换时间：</translation>
        </message>
    </context>
    <context>
        <name>AdbWindow</name>
        <message>
            <source>You can connect cloud phone through ADB by start debugging.</source>
            <translation>开启调试后，可通过 ADB 连接云手机。</translation>
        </message>
        <message>
            <source>ADB debugging</source>
            <translation>ADB调试</translation>
        </message>
        <message>
            <source>ADB now start, click stop button to disconnect.</source>
            <translation>ADB 已开启，点击停止按钮断开连接。</translation>
        </message>
        <message>
            <source>Stop Debugging</source>
            <translation>停止调试</translation>
        </message>
        <message>
            <source>Start Debugging</source>
            <translation>开始调试</translation>
        </message>
        <message>
            <source>Loading</source>
            <translation>加载中</translation>
        </message>
        <message>
            <source>unknown device</source>
            <translation>未知设备</translation>
        </message>
        <message>
            <source>%1 connect success.</source>
            <translation>%1 连接成功。</translation>
        </message>
        <message>
            <source>&lt;font color="red"&gt;%1 connect fail.&lt;/font&gt;</source>
            <translation>&lt;font color="red"&gt;%1 连接失败。&lt;/font&gt;</translation>
        </message>
        <message>
            <source>Start Adb done. if part of devices connect fail, you can reconnect them or contact us.</source>
            <translation>各设备的连接结果如下。如有设备连接失败，可重新连接或联系我们。</translation>
        </message>
    </context>
    <context>
        <name>AdbViewModel</name>
        <message>
            <source>%1 is an authorized device and does not currently support ADB</source>
            <translation>%1 为授权设备，暂不支持 ADB</translation>
        </message>
        <message>
            <source>start Adb fail.</source>
            <translation>开启 ADB 失败。</translation>
        </message>
    </context>
    <context>
        <name>AdbExpiredNotifyWindow</name>
        <message>
            <source>Tips</source>
            <translation>提示</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>确定</translation>
        </message>
    </context>
    <context>
        <name>AdbExpiredNotifyViewModel</name>
        <message>
            <source>ADB debugging disconnected since device expired</source>
            <translation>以下设备已到期，ADB 调试已断开</translation>
        </message>
    </context>
    <context>
        <name>AdbModel</name>
        <message>
            <source>Another device is using ADB debugging, can&apos;t debugging at same time.</source>
            <translation>另一台设备正在使用 ADB 调试，无法同时调试。</translation>
        </message>
        <message>
            <source>No usable devices, please buy one first</source>
            <translation>没有可用的设备，请先购买</translation>
        </message>
        <message>
            <source>ADB daemon not running</source>
            <translation>ADB 服务未运行</translation>
        </message>
        <message>
            <source>Check ADB daemon fail</source>
            <translation>检查 ADB 服务失败</translation>
        </message>
        <message>
            <source>No usable devices</source>
            <translation>暂无可用设备</translation>
        </message>
    </context>
    <context>
        <name>DeviceGroupModel</name>
        <message>
            <source>My Devices</source>
            <translation>我的设备</translation>
        </message>
    </context>
</TS>
